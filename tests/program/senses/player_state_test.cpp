// Knocked-out people, who is against the player, guns pointed at people, and the companions who greet
// the player when they rejoin them, through the installed points and the real turn queue on the
// injected clock.
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/events/senses_port.h"
#include "program/npcs/npcstore.h"
#include "program/senses/player_state.h"
#include "program/senses/vehicles_port.h"
#include "program/speech/senses_port.h"
#include "program/templates/senses_port.h"
#include "tests/program/senses/senses_fixture.h"
#include "tests/support/background_view.h"

namespace corvane::senses::test {
namespace {

using namespace std::chrono_literals;

Ped person(const std::string& id, std::int64_t hp, bool ragdoll, std::int64_t ds = 0) {
  Ped p;
  p.ID = id;
  p.Human = true;
  p.HP = hp;
  p.Ragdoll = ragdoll;
  p.DS = ds;
  return p;
}

class PlayerState : public SensesTest {};

TEST_F(PlayerState, WhoIsKnockedOut) {
  auto& points = portOf<speech::SensesPort>();  // the speech area asks through its port
  const std::string a = entity(1), b = entity(2), c = entity(3);
  auto at = clock().now();
  // 200 HP in ragdoll: out only after 2.5 s; 120 HP at once.
  noteRagdoll(at, person(a, 200, true));
  noteRagdoll(at, person(b, 120, true));
  EXPECT_FALSE(points->unconscious(person(a, 200, true)));
  EXPECT_TRUE(points->unconscious(person(b, 120, true)));
  testClock().advance(2500ms);
  EXPECT_FALSE(points->unconscious(person(a, 200, true))) << "2.5 s is not over 2.5 s";
  testClock().advance(1ms);
  EXPECT_TRUE(points->unconscious(person(a, 200, true)));
  // Standing up forgets the ragdoll; a new one starts the count again.
  noteRagdoll(clock().now(), person(a, 200, false));
  noteRagdoll(clock().now(), person(a, 200, true));
  EXPECT_FALSE(points->unconscious(person(a, 200, true)));

  // Reported down (DS 4): down in that snapshot, then out whenever ragdolled for the next 90 s.
  snap(SnapshotLine().ms(1).person(SnapPerson(c).human().hp(200).set("ds", 4)));
  ASSERT_TRUE(currentWorld()->ped(c)->Down);
  EXPECT_TRUE(points->unconscious(*currentWorld()->ped(c)));
  testClock().advance(60s);
  noteRagdoll(clock().now(), person(c, 200, true));
  EXPECT_TRUE(points->unconscious(person(c, 200, true))) << "within the window, at once";
  EXPECT_FALSE(points->unconscious(person(c, 200, false))) << "not ragdolled";
  testClock().advance(31s);
  noteRagdoll(clock().now(), person(c, 200, false));
  noteRagdoll(clock().now(), person(c, 200, true));
  EXPECT_FALSE(points->unconscious(person(c, 200, true))) << "the window has passed";

  Ped dead = person(b, 0, true);
  dead.Dead = true;
  EXPECT_FALSE(points->unconscious(dead));
}

TEST_F(PlayerState, WhoIsAgainstThePlayerNow) {
  auto against = [](const Ped& ped, const npcs::NPC& npc) {
    return portOf<templates::SensesPort>()->againstPlayerNow(ped, npc);
  };
  Ped p = person(entity(1), 200, false);
  npcs::NPC nobody;
  p.Rel = 3;
  EXPECT_FALSE(against(p, nobody)) << "neutral, aiming at nobody, no record";
  for (std::int64_t rel : {4, 5}) {
    p.Rel = rel;
    EXPECT_TRUE(against(p, nobody)) << rel;
  }
  p.Rel = 1;
  p.Tgt = "player";
  EXPECT_TRUE(against(p, nobody));
  p.Tgt.clear();
  npcs::NPC known;
  known.Key = "cv-0007";
  EXPECT_FALSE(against(p, known));
  // The vehicles know the hostile visits; this stand-in has one for every key and notes who was asked.
  struct HostileVisits : VehiclesPort {
    std::vector<std::string> asked;
    bool hostileVisit(const std::string& key) override {
      asked.push_back(key);
      return true;
    }
  };
  auto visits = std::make_shared<HostileVisits>();
  portOf<VehiclesPort>().replace(visits);
  const std::vector<std::string>& asked = visits->asked;
  EXPECT_TRUE(against(p, known));
  EXPECT_FALSE(against(p, nobody)) << "a record without a key is not asked";
  EXPECT_EQ(asked, std::vector<std::string>{"cv-0007"});
}

TEST_F(PlayerState, AGunPointedAtSomeoneGetsOneReactionAMinute) {
  // Through the event bus's port, as the bus tells the senses.
  auto pointed = [](const std::string& who, const Ped& target) {
    portOf<events::SensesPort>()->gunPointedAt(who, target);
  };
  const std::string target = entity(1), companion = entity(2), aimer = entity(3);
  snap(SnapshotLine()
           .ms(1)
           .person(SnapPerson(target).human())
           .person(SnapPerson(companion).human().set("follower", true))
           .person(SnapPerson(aimer).human()));
  const Ped t = *currentWorld()->ped(target), c = *currentWorld()->ped(companion);
  // Urgent requests of one key merge while they wait: the test takes each before the next.
  pointed("player", t);
  pointed(aimer, t);  // another aimer within the minute: the limit is the target's
  ASSERT_TRUE(backgroundIdle());
  EXPECT_EQ(turns(), (std::vector<std::string>{"2 gun-pointed (Vic is pointing a gun right at you. Respond right now, "
                                               "the way you really would: freeze, beg, hands up, talk them down, or "
                                               "threaten back.)"}));
  pointed("player", c);
  ASSERT_TRUE(backgroundIdle());
  EXPECT_EQ(turns(), (std::vector<std::string>{
                         "2 gun-pointed (Vic is pointing a gun at you, your own companion. Respond right now.)"}));
  testClock().advance(60s);
  pointed(aimer, t);
  ASSERT_TRUE(backgroundIdle());
  const std::string aimerName = npcs::npcName(aimer);
  EXPECT_EQ(turns(), (std::vector<std::string>{"2 gun-pointed (" + aimerName +
                                               " is pointing a gun right at you. Respond right now, the way you really "
                                               "would: freeze, beg, hands up, talk them down, or threaten back.)"}));
  auto memories = npcs::npcSnapshot(target).Memories;
  ASSERT_EQ(memories.size(), 1u) << "the player's aim is no memory; the other aimer's is";
  EXPECT_TRUE(memories[0].ends_with(": " + aimerName + " pointed a gun at you.")) << memories[0];
}

TEST_F(PlayerState, PeopleAimingAtPeopleButNotAtThePlayer) {
  const std::string a = entity(1), b = entity(2), c = entity(3);
  auto people = [&](long long ms, const std::string& aTarget) {
    return SnapshotLine()
        .ms(ms)
        .person(SnapPerson(a).human().set("aimg", true).set("tgt", aTarget))
        .person(SnapPerson(b).human())
        .person(SnapPerson(c).human().set("aimg", true).set("tgt", "player"));
  };
  snap(people(1, b));
  snap(people(2, b));
  ASSERT_TRUE(backgroundIdle());
  auto waiting = turns();
  ASSERT_EQ(waiting.size(), 1u) << "one aim at a person; the aim at the player is not this detector's";
  EXPECT_TRUE(waiting[0].starts_with("2 gun-pointed (" + npcs::npcName(a) + " is pointing a gun right at you."));
}

class Returns : public SensesTest {
 protected:
  // A companion record following the player, seen in a snapshot at (x, 0, 0).
  void companionAt(double x) {
    snap(SnapshotLine().ms(1).player(SnapPlayer().at(0, 0)).person(SnapPerson(buddy).human().at(x)));
    npcs::withNPC(buddy, [](npcs::NPC& n) { n.Following = true; });
  }
  void nobodyAround() { snap(SnapshotLine().ms(1).player(SnapPlayer().at(0, 0)).people()); }
  const std::string buddy = entity(9);
};

TEST_F(Returns, ACompanionAwayFor25sGreetsWithin15mNotAfter10s) {
  companionAt(5);
  returnsPass();
  nobodyAround();
  returnsPass();  // away from now
  testClock().advance(10s);
  companionAt(10);
  returnsPass();
  EXPECT_TRUE(turns().empty()) << "away for 10 s";

  nobodyAround();
  returnsPass();
  testClock().advance(25s);
  companionAt(10);
  returnsPass();
  EXPECT_EQ(turns(),
            (std::vector<std::string>{
                "3 back (You just got back to Vic after being away for a bit. Greet them first, like people do "
                "when they rejoin someone, then if it fits say what you were up to. Don't start on some "
                "random topic.)"}));
  EXPECT_TRUE(gotBackAt(npcs::npcSnapshot(buddy).Key));
  testClock().advance(90s);
  EXPECT_FALSE(gotBackAt(npcs::npcSnapshot(buddy).Key)) << "the back note's window has passed";

  // Back within 100 m but 20 m off at the first look: the away mark goes without a greeting.
  nobodyAround();
  returnsPass();
  testClock().advance(30s);
  companionAt(20);
  returnsPass();
  companionAt(5);
  returnsPass();
  EXPECT_TRUE(turns().empty());
}

// Only the game's followers and guards are looked for: of three people who come back after 30 s, the
// follower and the guard greet, the passer-by does not.
TEST_F(Returns, OnlyFollowersAndGuardsAreLookedFor) {
  const struct Case {
    std::string id;
    bool follower, guard, greets;
  } cases[] = {{entity(20), true, false, true}, {entity(21), false, true, true}, {entity(22), false, false, false}};
  auto everyoneAt = [&](double x) {
    SnapshotLine line;
    line.ms(1).player(SnapPlayer().at(0, 0));
    for (const Case& c : cases)
      line.person(SnapPerson(c.id).human().at(x).set("follower", c.follower).set("guard", c.guard));
    snap(line);
  };
  everyoneAt(5);
  returnsPass();
  nobodyAround();
  returnsPass();
  testClock().advance(30s);
  everyoneAt(5);
  returnsPass();
  for (const Case& c : cases) EXPECT_EQ(gotBackAt(npcs::npcSnapshot(c.id).Key).has_value(), c.greets) << c.id;
  EXPECT_FALSE(turns().empty());
}

TEST_F(Returns, TheInstalledTaskLooksEveryThreeSecondsOnTheInjectedClock) {
  std::vector<std::string> names;
  for (const auto& entry : startupSteps().tasks.named("runReturns")) names.push_back(entry.name);
  ASSERT_EQ(names, std::vector<std::string>{"runReturns"});
  auto task = corvane::test::startWatchedTask(*program_, "runReturns", startupSteps().tasks.named("runReturns")[0].run);
  // One pass of the task, once it sleeps its three seconds: a snapshot 1 s before it looks, so that the
  // game counts as playing.
  auto tick = [&](const std::function<void()>& world) {
    ASSERT_TRUE(corvane::test::waitUntil([&] { return testClock().dueIn(task.thread()) == 3s; }));
    testClock().advance(2s);
    world();
    testClock().advance(1s);
  };
  tick([&] { companionAt(5); });                              // here
  for (int i = 0; i < 9; ++i) tick([&] { nobodyAround(); });  // away for 27 s
  tick([&] { companionAt(3); });
  ASSERT_TRUE(corvane::test::waitUntil([] { return !dialogue::turnsStatus()["waiting"].is_null(); }));
  auto waiting = turns();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_TRUE(waiting[0].starts_with("3 back (You just got back to Vic")) << waiting[0];
}

}  // namespace
}  // namespace corvane::senses::test
