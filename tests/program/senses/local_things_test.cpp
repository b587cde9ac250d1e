// The things to do here on the installed program with a raw client on the plug-in's side of the pipe:
// the lists for people of a snapshot (runtime spots and shops of a runtime folder of the test's own), the
// prompt text with done items, and each kind carried out as ACT lines, with the walk to a spot, the shop's
// counter and the order turn on the injected clock.
#include <filesystem>
#include <fstream>

#include "program/dialogue/turns.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/npcstore.h"
#include "program/senses/extras.h"
#include "program/senses/local_things.h"
#include "tests/program/actions/actions_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/snapshot_builder.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;
using actions::test::entity;
using actions::test::testClock;

// The label of the seat item as the list prints it. The prompt line carries no distance after it,
// while a spot such as the vending machine ends in ", 5 m"; localInteraction returns the same
// words behind "LocalInteraction: ".
const std::string kSeat = "the nearest seat or spot to sit, lean or hang out at (whatever is right here)";

// Plain fields for one person of a test snapshot. Many cases fill them by position, as in {clerk,
// 31, 0, 0, 0, false, false, false, service}, so moving or inserting a field would shift the
// values of those cases, in places without a compile error.
struct Person {
  std::string id;
  double x = 0, y = 0, z = 0;
  // The hash of the scenario the person is in, matched against scenarios.tsv: 0x1001 is the row
  // 00001001. With 0 the person gives no "do" item.
  std::int64_t scnt = 0;
  bool veh = false, scen = false, follower = false;
  std::uint32_t grp = 0;
};

class LocalThings : public actions::test::ActionsTest {
 protected:
  // Each file is written through a temporary stream that closes at the end of its statement, so
  // the rows are on disk before the two loaders at the end read the folder. The expected lists
  // below depend on the rows written here: a new spot or shop near the origin changes their counts
  // and L numbers.
  void SetUp() override {
    ActionsTest::SetUp();
    const auto runtime = folder.path() / "runtime";
    std::filesystem::create_directories(runtime / "locations");
    std::ofstream(runtime / "streets.tsv") << "hash\tname\n00C0FFEE\tOcean Drive\n";
    std::ofstream(runtime / "scenarios.tsv") << "hash\tname\n"
                                                "00001001\tWORLD_HUMAN_SMOKING\n00001002\tPROP_HUMAN_SEAT_BENCH\n"
                                                "00001003\tWORLD_HUMAN_DRINKING\n00001004\tWORLD_HUMAN_MOBILE_FILM\n"
                                                "00001005\tWORLD_HUMAN_GUARD_STAND\n00001006\tWORLD_HUMAN_PARTYING\n"
                                                "00001007\tWORLD_HUMAN_JOG_STANDING\n00001008\tWORLD_HUMAN_LEANING\n"
                                                "00001009\tWORLD_HUMAN_SUNBATHE\n0000100A\tWORLD_HUMAN_BARBER\n"
                                                "0000100B\tWORLD_HUMAN_STAND_BAR\n";
    // Quik Mart at 20 m is the one shop the lists offer; Far Mart at 60 m is there to be left out.
    std::ofstream(runtime / "locations" / "convenience_stores.tsv")
        << "name\tx\ty\tz\nQuik Mart\t20\t0\t0\nFar Mart\t60\t0\t0\n";
    // For a person at the origin these rows make nine "thing" items: the vending machine at 5 m
    // and the eight boxes with x from 8 to 15. The antenna is only 6 m away on the map but 10 m
    // up, so it must not become a tenth.
    std::string spots = "name\tx\ty\tz\nVending machine\t5\t0\t0\nRoof antenna\t6\t0\t10\n";
    for (int i = 0; i < 8; ++i) spots += fmt::format("Newspaper box {}\t{}\t1\t0\n", i, 8 + i);
    std::ofstream(runtime / "locations" / "interactables.tsv") << spots;
    loadRuntimeDataFrom(runtime);
    loadRuntimeExtrasFrom(runtime);
  }
  // The snapshot: the player at the origin and these people.
  SnapshotPtr world(const std::vector<Person>& people) {
    // The line goes through the real handler, and the snapshot returned is the one the reader
    // built from it. The game timer rises with every call, so that each line is later than the one
    // before, even when the people stand still.
    corvane::test::SnapshotLine line;
    line.gameTimer(++gameTimer).focused().player(corvane::test::SnapPlayer().at(0, 0, 0).hp(200)).people();
    for (const Person& p : people)
      line.person(corvane::test::SnapPerson(p.id)
                      .at(p.x, p.y, p.z)
                      .human()
                      .male()
                      .hp(200)
                      .inVehicle(p.veh)
                      .set("scnt", p.scnt)
                      .set("scen", p.scen)
                      .follower(p.follower)
                      .set("grp", p.grp));
    handleGameLine(line.line());
    return currentWorld();
  }
  // The list is made for the first person, so people must not be empty. The snapshot stays in a
  // local variable because the person is passed by reference out of it.
  std::vector<LocalThing> listFor(const std::vector<Person>& people) {
    SnapshotPtr w = world(people);
    return localThingsFor(*w, *w->ped(people.front().id));
  }
  static std::vector<std::string> labels(const std::vector<LocalThing>& things) {
    std::vector<std::string> out;
    for (const LocalThing& t : things) out.push_back(t.ID + " " + t.Kind + " " + t.Label);
    return out;
  }
  // Moves the clock on a second at a time with the same world, until count ACT lines came (at most 100 s).
  std::vector<std::string> actsWhile(const std::vector<Person>& people, std::size_t count) {
    // The injected clock and the snapshot move together: a walk can only see that it has arrived
    // from a new snapshot, and can only time out by the clock. The idle wait is at most 300 ms of
    // real time and its result is not checked, so a busy round just goes on to the next second. A
    // round's lines are kept whole, so the result can be longer than count.
    std::vector<std::string> out;
    for (int i = 0; i < 100 && out.size() < count; ++i) {
      testClock().advance(1s);
      world(people);
      corvane::test::waitUntil([] { return corvane::backgroundIdle(); }, 300ms);
      for (auto& line : acts()) out.push_back(line);
    }
    return out;
  }
};

// How the list words scenario 0x1001: the plain description first, then the row's name with spaces
// for the underscores.
const std::string smoking = "do what the man is doing: standing, smoking (the game's activity: WORLD HUMAN SMOKING)";

TEST_F(LocalThings, TheListsForPeopleOfASnapshot) {
  const std::string me = entity(1);
  struct Case {
    const char* what;
    // The counts follow from the fixture's nine spots and one shop. A person in a vehicle gets 9 +
    // 1 = 10 items. Three people on the same scenario give one "do", so 1 + 1 + 9 + 1 = 12 just
    // fits. With six "do" items and the seat, 7 of the 12 places are taken, five spots follow and
    // the shop falls off the end.
    std::vector<Person> people;  // the person first
    std::vector<std::string> kinds;
  } cases[] = {
      {"in a vehicle: no do and no seat",
       {{.id = me, .veh = true}, {entity(2), 3, 0, 0, 0x1001}},
       {"thing", "thing", "thing", "thing", "thing", "thing", "thing", "thing", "thing", "shop"}},
      {"three on one bench: one item",
       {{me}, {entity(2), 3, 0, 0, 0x1002}, {entity(3), 4, 0, 0, 0x1002}, {entity(4), 5, 0, 0, 0x1002}},
       {"do", "seat", "thing", "thing", "thing", "thing", "thing", "thing", "thing", "thing", "thing", "shop"}},
      {"the person itself on that bench: none",
       {{.id = me, .scnt = 0x1002}, {entity(2), 3, 0, 0, 0x1002}},
       {"seat", "thing", "thing", "thing", "thing", "thing", "thing", "thing", "thing", "thing", "shop"}},
      {"seven scenarios: six do items, then 14 cut to 12 with do first",
       {{me},
        {entity(2), 25, 0, 0, 0x1001},
        {entity(3), 26, 0, 0, 0x1002},
        {entity(4), 27, 0, 0, 0x1003},
        {entity(5), 28, 0, 0, 0x1004},
        {entity(6), 29, 0, 0, 0x1005},
        {entity(7), 22, 0, 0, 0x1006},
        {entity(8), 29.5, 0, 0, 0x1007}},
       {"do", "do", "do", "do", "do", "do", "seat", "thing", "thing", "thing", "thing", "thing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<LocalThing> things = listFor(c.people);
    std::vector<std::string> kinds;
    for (const LocalThing& t : things) kinds.push_back(t.Kind);
    EXPECT_EQ(kinds, c.kinds);
    // The numbers run from L1 without gaps in the final order, so they are given to what is left
    // after the cut.
    for (std::size_t i = 0; i < things.size(); ++i) EXPECT_EQ(things[i].ID, "L" + std::to_string(i + 1));
  }
  // The nearest six of seven; the farthest (29.5 m) is left out.
  const std::vector<LocalThing> seven = listFor(cases[3].people);
  // The person at 22 m comes sixth among the seven others handed in, yet heads the list: the order
  // is by distance and not by place in the snapshot.
  EXPECT_DOUBLE_EQ(seven[0].D, 22);
  EXPECT_EQ(seven[0].Scen, 0x1006);
  EXPECT_DOUBLE_EQ(seven[5].D, 29);
  // The spot 10 m higher is no item; the shop's height is the person's.
  const std::vector<LocalThing> plain = listFor({{me}});
  for (const LocalThing& t : plain) EXPECT_NE(t.Label, "Roof antenna");
  EXPECT_EQ(plain.back().Label, "Quik Mart (convenience store): go in, buy something");
  EXPECT_DOUBLE_EQ(plain.back().D, 20);
}

// The list here is the smoker, the seat, nine spots and the shop, which makes the shop L12. While
// its mark lasts the shop loses its number and stands at the end as a done line, and asking for
// l12 is turned down with a feed line and no ACT line.
TEST_F(LocalThings, ThePromptTextMarksWhatWasDoneFor25Minutes) {
  const std::string me = entity(1);
  world({{me}, {entity(2), 3, 0, 0, 0x1001}});
  const std::string key = npcs::npcKeyFor(me);
  localDone(key, "Quik Mart (convenience store): go in, buy something");
  testClock().advance(24min);
  const std::string text = localThingsText(me);
  EXPECT_TRUE(text.starts_with("- L1: " + smoking + ", 3 m\n- L2: " + kSeat + "\n- L3: Vending machine, 5 m\n"))
      << text;
  EXPECT_TRUE(text.ends_with(
      "- (done 24 min ago: Quik Mart (convenience store): go in, buy something; you finished it, move on)"))
      << text;
  // The item is asked for in lower case and is still recognised: the feed line names the shop,
  // where an unknown number would have nothing to name.
  EXPECT_EQ(localInteraction(currentWorld(), "l12", "", npcs::npcSnapshot(me)), "");
  EXPECT_EQ(feed(), std::vector<std::string>{"action|" + npcs::npcName(me) +
                                             "|LocalInteraction: already did Quik Mart (convenience store): go in, buy "
                                             "something (skipped)"});
  EXPECT_TRUE(acts().empty());
  // 24 + 1 = 25 minutes after the mark the shop is back with its number and distance, so the limit
  // itself no longer counts as done.
  testClock().advance(1min);
  EXPECT_TRUE(localThingsText(me).ends_with("- L12: Quik Mart (convenience store): go in, buy something, 20 m"));
  // Under a minute there is no number, and above it the minutes are cut, not rounded: 119 s is 1
  // min.
  EXPECT_EQ(humanDur(59s), "a moment");
  EXPECT_EQ(humanDur(119s), "1 min");
}

// The items are taken in list order: L1 copies the smoker, L2 the sitter, L3 is the seat and L4
// the vending machine. localThingsText has to run first, because the numbers mean the list it last
// offered. Copying someone returns an empty string, while the seat and the spot return their
// label.
TEST_F(LocalThings, EachKindGoesOutAsItsActLines) {
  const std::string me = entity(1), smoker = entity(2), sitter = entity(3);
  const std::vector<Person> people{{me}, {smoker, 3, 0, 0, 0x1001}, {sitter, 4, 0, 0, 0x1002}};
  world(people);
  (void)localThingsText(me);
  const npcs::NPC person = npcs::npcSnapshot(me);
  (void)sent();
  // Spaces around the number are ignored.
  EXPECT_EQ(localInteraction(currentWorld(), " L1 ", "", person), "");
  const std::vector<std::string> scenario = acts();
  ASSERT_EQ(scenario.size(), 1u);
  ASSERT_TRUE(scenario[0].starts_with(act("scenario", me, actions::test::kPlayer, "4097:"))) << scenario[0];
  // The scenario's argument is the hash and a time, "4097:<ms>", where 4097 is 0x1001 in decimal.
  // The time is not fixed, so the test checks its range, 60 to 90 whole seconds, and not one
  // value.
  const long ms = std::stol(scenario[0].substr(scenario[0].rfind(':') + 1));
  EXPECT_TRUE(ms >= 60000 && ms <= 90000 && ms % 1000 == 0) << ms;
  // The person on the bench is copied by using whatever is at their place, hence the sitter's x of
  // 4.0, where the smoker's scenario was played on the spot.
  EXPECT_EQ(localInteraction(currentWorld(), "L2", "", person), "");
  EXPECT_EQ(acts(), std::vector<std::string>{act("use_near", me, actions::test::kPlayer, "4.0,0.0,0.0")});
  EXPECT_EQ(localInteraction(currentWorld(), "L3", "", person), "LocalInteraction: " + kSeat);
  EXPECT_EQ(acts(), std::vector<std::string>{act("sit", me)});
  EXPECT_EQ(localInteraction(currentWorld(), "L4", "", person), "LocalInteraction: Vending machine");
  EXPECT_EQ(acts(), std::vector<std::string>{act("goto", me, actions::test::kPlayer, "5.0,0.0,0.0")});
  // It walks up to the machine and uses it.
  std::vector<Person> there = people;
  // From 4 the machine at 5 is 1 m away, which is near enough to end the walk. The use_near line
  // comes only after a snapshot shows the person there; until then goto is the only line sent.
  there[0].x = 4;
  EXPECT_EQ(actsWhile(there, 1), std::vector<std::string>{act("use_near", me, actions::test::kPlayer, "5.0,0.0,0.0")});
  EXPECT_EQ(localInteraction(currentWorld(), "L99", "", person), "");  // no such item
}

// Whether the person copies the other with use_near or plays the other's scenario goes by the words of
// what the other is doing: a word inside another word ("barber") or after "not" does not count.
TEST_F(LocalThings, CopyingSomeoneGoesByTheWordsOfWhatTheyAreDoing) {
  const std::string me = entity(1), other = entity(2);
  // 0x10FF has no row in scenarios.tsv and gets the general wording, where "sitting" stands after
  // "not" and so leaves it a scenario. In 0x1008 "sitting" is ruled out the same way, but
  // "leaning" still counts. "bar" as a word of its own gives use_near, while "barber" does not.
  struct Case {
    std::int64_t scnt;
    const char* doing;  // how the list names it
    const char* verb;
  } cases[] = {
      {0x10FF, "busy with something on the spot (standing; not sitting)", "scenario"},
      {0x1008, "leaning against something (standing, not sitting)", "use_near"},
      {0x1002, "sitting", "use_near"},
      {0x1009, "lying down", "use_near"},
      {0x100A, "standing, world human barber", "scenario"},
      {0x100B, "standing, world human stand bar", "use_near"},
      {0x1001, "standing, smoking", "scenario"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doing);
    world({{me}, {.id = other, .x = 3, .scnt = c.scnt, .scen = true}});
    const std::string text = localThingsText(me);
    // Only the start is compared, because more text follows the description, such as the game's
    // own name of the activity and the distance.
    ASSERT_TRUE(text.starts_with(fmt::format("- L1: do what the man is doing: {}", c.doing))) << text;
    (void)acts();
    EXPECT_EQ(localInteraction(currentWorld(), "L1", "", npcs::npcSnapshot(me)), "");
    const std::vector<std::string> sentToGame = acts();
    ASSERT_EQ(sentToGame.size(), 1u);
    // The verb is made a std::string so that == compares the text and not two pointers.
    if (std::string(c.verb) == "use_near")
      EXPECT_EQ(sentToGame[0], act("use_near", me, actions::test::kPlayer, "3.0,0.0,0.0"));
    else
      EXPECT_TRUE(sentToGame[0].starts_with(act("scenario", me, actions::test::kPlayer, fmt::format("{}:", c.scnt))))
          << sentToGame[0];
  }
}

// The shop is at x 20, so a clerk at 31 is 11 m from it and one at 33 is 13 m. Both cases begin
// with the same walk; only on arrival is it decided whether the person goes up to the clerk or
// buys inside. Either way the item and the memory must be in the person's record at the end.
TEST_F(LocalThings, AtTheShopTheStaffServesWithin12mElseThePersonGoesInside) {
  const std::string me = entity(1), clerk = entity(2);
  const std::uint32_t service = joaat("REL_SERVICE");
  struct Case {
    double clerkX;
    const char* verb;
  } cases[] = {{31, "approach"}, {33, "go_inside"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb);
    std::vector<Person> people{{me}, {clerk, c.clerkX, 0, 0, 0, false, false, false, service}};
    world(people);
    const std::string text = localThingsText(me);
    ASSERT_NE(text.find("- L11: Quik Mart"), std::string::npos) << text;
    npcs::NPC person = npcs::npcSnapshot(me);
    (void)acts();
    // The spaces around the order are trimmed: the item, the feed line and the turn all say "a
    // soda".
    EXPECT_EQ(localInteraction(currentWorld(), "L11", " a soda ", person),
              "LocalInteraction: Quik Mart (convenience store): go in, buy something");
    EXPECT_EQ(acts(), std::vector<std::string>{act("goto", me, actions::test::kPlayer, "20.0,0.0,0.0")});
    // 2 m from the shop's point, which counts as having arrived.
    people[0].x = 18;
    const std::vector<std::string> done = actsWhile(people, 1);
    ASSERT_EQ(done.size(), 1u);
    if (std::string(c.verb) == "approach") {
      EXPECT_EQ(done[0], act("approach", me, clerk));
      // The order waits 4 s at the counter, in a background piece of its own.
      ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), testClock(), {4s}));
      // The clock may move only once the order's wait is registered. Moved earlier, the 4 s could
      // be counted from the later time, and no turn would be there to take.
      testClock().advance(4s);
      ASSERT_TRUE(corvane::test::waitUntil([] { return corvane::backgroundIdle(); }));
      auto turn = dialogue::nextTurn();
      ASSERT_TRUE(turn);
      EXPECT_EQ(turn->key, "order");
      EXPECT_EQ(turn->text, "(You're at the counter of Quik Mart. Order a soda from " + npcs::npcName(clerk) +
                                ", short and natural.)");
    } else {
      ASSERT_TRUE(done[0].starts_with(act("go_inside", me, actions::test::kPlayer, ""))) << done[0];
      // 20 m away: 60 s, 0 to 30 s more and 14 s of walking.
      const long ms = std::stol(done[0].substr(done[0].rfind('\t') + 1));
      EXPECT_TRUE(ms >= 74000 && ms <= 104000) << ms;
      EXPECT_EQ(feed().back(),
                "action|" + person.Name + "|" + person.Name + " went inside Quik Mart and bought a soda");
    }
    // person is a copy from before the purchase, so the record is read anew to see the item and
    // the memory.
    const npcs::NPC after = npcs::npcSnapshot(me);
    ASSERT_FALSE(after.Items.empty());
    EXPECT_EQ(after.Items.back(), "a soda");
    EXPECT_TRUE(
        after.Memories.back().ends_with("You got a soda at Quik Mart. Done: you have it now, no need to go back."));
    testClock().advance(26min);  // done no more for the next case
  }
}

// With nobody else around the list starts with the seat, so L2 is the vending machine. The mark is
// made when the walk starts, and a walk that gives up does not take it back.
TEST_F(LocalThings, AWalkThatNeverArrivesStillCountsAsDone) {
  const std::string me = entity(1);
  world({{me}});
  // The store takes the person in beside the snapshot: the mark goes under the key it gives.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !npcs::npcKeyFor(me).empty(); }));
  (void)localThingsText(me);
  const npcs::NPC person = npcs::npcSnapshot(me);
  ASSERT_EQ(localInteraction(currentWorld(), "L2", "", person), "LocalInteraction: Vending machine");
  EXPECT_TRUE(localDoneAgo(npcs::npcKeyFor(me), "Vending machine").second);
  (void)acts();
  // The person stays at the origin, 5 m from the machine, through all 100 rounds, so the use_near
  // that would follow an arrival must not be sent.
  EXPECT_TRUE(actsWhile({{me}}, 1).empty());  // 100 s standing still
  EXPECT_TRUE(localDoneAgo(npcs::npcKeyFor(me), "Vending machine").second);
}

// The number is looked up in the list kept from the last localThingsText and not in one made from
// the current snapshot. Otherwise L1 would turn into the seat here, and the person would do
// something other than what the prompt offered.
TEST_F(LocalThings, AnItemNumberMeansTheListLastOfferedHoweverOld) {
  const std::string me = entity(1);
  world({{me}, {entity(2), 3, 0, 0, 0x1001}});
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !npcs::npcKeyFor(me).empty(); }));
  ASSERT_TRUE(localThingsText(me).starts_with("- L1: " + smoking));
  testClock().advance(30min);
  world({{me}});  // the smoker has gone: a fresh list would start with the seat
  (void)acts();
  EXPECT_EQ(localInteraction(currentWorld(), "L1", "", npcs::npcSnapshot(me)), "");
  const std::vector<std::string> copied = acts();
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_TRUE(copied[0].starts_with(act("scenario", me, actions::test::kPlayer, "4097:"))) << copied[0];
}

}  // namespace
}  // namespace corvane::senses

namespace corvane::senses {
namespace {

// The counter is at (20, 0), and the cases sit on both sides of each limit. A service worker
// serves at 11 m but not at 13 m; someone in a scenario serves at 5 m but not at 7 m, though at 7
// m they still count as around. A companion is counted but never picked as staff, even in the
// service group. In the last case the farther worker comes first in the snapshot, so taking the
// first match would fail.
TEST_F(LocalThings, TheStaffAndThePeopleAroundACounter) {
  const std::string me = entity(1), clerk = entity(2), guard = entity(3), sitter = entity(4), far = entity(5);
  const std::uint32_t service = joaat("REL_SERVICE");
  struct Case {
    const char* what;
    std::vector<Person> people;
    std::string staff;
    int around;  // people other than me within 12 m of (20, 0)
  } cases[] = {
      {"a service worker 11 m away", {{me}, {clerk, 31, 0, 0, 0, false, false, false, service}}, clerk, 1},
      {"a service worker 13 m away", {{me}, {clerk, 33, 0, 0, 0, false, false, false, service}}, "", 0},
      {"a companion serves nobody", {{me}, {guard, 21, 0, 0, 0, false, false, true, service}}, "", 1},
      {"someone in a scenario 5 m away", {{me}, {sitter, 25, 0, 0, 0x1002, false, true}}, sitter, 1},
      {"someone in a scenario 7 m away", {{me}, {sitter, 27, 0, 0, 0x1002, false, true}}, "", 1},
      {"the nearer of two",
       {{me}, {far, 29, 0, 0, 0, false, false, false, service}, {clerk, 22, 0, 0, 0, false, false, false, service}},
       clerk,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SnapshotPtr w = world(c.people);
    EXPECT_EQ(staffNear(w.get(), me, 20, 0), c.staff);
    EXPECT_EQ(peopleNear(w.get(), me, 20, 0, 12), c.around);
  }
  // Before any snapshot there is no world, and both functions take null as nobody there.
  EXPECT_EQ(staffNear(nullptr, me, 20, 0), "");
  EXPECT_EQ(peopleNear(nullptr, me, 20, 0, 12), 0);
}

// In a vehicle there is neither a "do" nor a seat item, so L1 is the vending machine. The request
// must send nothing and must leave no done mark, or the machine would be held back later though
// nobody used it.
TEST_F(LocalThings, ACompanionRidingInACarOnlyGetsTheLogLine) {
  const std::string me = entity(1);
  world({{.id = me, .veh = true, .follower = true}});
  (void)localThingsText(me);
  npcs::NPC person = npcs::npcSnapshot(me);
  // Following is set on the copy that is handed in, not in the store.
  person.Following = true;
  (void)acts();
  EXPECT_EQ(localInteraction(currentWorld(), "L1", "", person), "");
  EXPECT_TRUE(acts().empty());
  EXPECT_FALSE(localDoneAgo(npcs::npcKeyFor(me), "Vending machine").second);
}

}  // namespace
}  // namespace corvane::senses
