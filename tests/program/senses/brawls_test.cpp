// Fist fights on the installed program (the actions road fills the senses' ACT point) with a raw client
// on the plug-in's side of the pipe: the ACT lines that reach it, the watcher on the injected clock, the
// narration event, the memory lines and the long-term memories of the fighters.
#include "program/memory/memory_store.h"
#include "program/npcs/npcstore.h"
#include "program/senses/brawls.h"
#include "tests/program/actions/actions_fixture.h"
#include "tests/support/snapshot_builder.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;
using actions::test::entity;
using actions::test::kPlayer;
using actions::test::testClock;
using corvane::test::SnapPerson;
using corvane::test::SnapPlayer;
using corvane::test::SnapshotLine;

struct Fighter {
  std::string id;
  int hp = 200;
  bool ragdoll = false, follower = false;
};

class Brawls : public actions::test::ActionsTest {
 protected:
  // A snapshot of the player (at hp) and these fighters beside them.
  void world(const std::vector<Fighter>& people, int playerHP = 200) {
    SnapshotLine line;
    line.gameTimer(++gameTimer).focused().player(SnapPlayer().at(0, 0, 0).hp(playerHP)).people();
    for (const Fighter& f : people)
      line.person(SnapPerson(f.id).at(2, 0, 0).human().male().hp(f.hp).set("ragdoll", f.ragdoll).follower(f.follower));
    handleGameLine(line.line());
  }
  // Moves the clock on in half seconds, with the same world, until no fight runs (at most limit).
  bool watchUntilOver(const std::vector<Fighter>& people, Duration limit = 200s, int playerHP = 200) {
    for (Duration done{}; done < limit; done += 500ms) {
      if (brawlsRunning() == 0) return true;
      // The watcher sleeps on the clock before it moves on, so that no check is skipped. Its own thread is
      // asked: the program's other sleepers (a narration's pause, a fight's release) come and go on their own.
      EXPECT_TRUE(corvane::test::waitUntil([] {
        const std::thread::id watcher = brawlWatcher();
        return watcher != std::thread::id{} && testClock().parked(watcher);
      }));
      const std::uint64_t before = brawlPasses();
      world(people, playerHP);
      testClock().advance(500ms);
      EXPECT_TRUE(corvane::test::waitUntil([&] { return brawlPasses() > before; }));
    }
    return brawlsRunning() == 0;
  }
  // The 12 s after the end, once the follow-up (a background piece) sleeps on the clock.
  void twelveSecondsLater() {
    ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), testClock(), {12s}));
    testClock().advance(12s);
  }
  std::vector<std::string> memoryLines(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& line : npcs::npcSnapshot(id).Memories)
      if (line.find("Fist fight") != std::string::npos) out.push_back(line.substr(line.find(": ") + 2));
    return out;
  }
};

TEST(HealthLeft, MeasuresFromZeroOrFromHundred) {
  struct Case {
    std::int64_t hp, hp0;
    double left;
  } cases[] = {
      {-1, 200, 0},  {150, 200, 0.5}, {100, 200, 0}, {50, 200, 0},   {60, 120, 0.5},
      {120, 120, 1}, {0, 0, 1},       {30, -1, 1},   {90, 100, 0.9}, {175, 250, 0.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(healthLeft(c.hp, c.hp0), c.left) << c.hp << " of " << c.hp0;
}

TEST_F(Brawls, AKnockedDownFighterLosesAndBothAreCalmedThenReleased) {
  const std::string a = entity(1), b = entity(2);
  world({{a}, {b}});
  const npcs::NPC starter = npcs::npcSnapshot(a);
  const std::string aName = npcs::npcName(a), bName = npcs::npcName(b);
  (void)sent();
  startBrawl(b, starter);
  EXPECT_EQ(acts(), std::vector<std::string>{act("brawl", a, b)});
  EXPECT_EQ(feed(), std::vector<std::string>{"action|" + aName + "|" + aName + " starts a fist fight with " + bName});
  ASSERT_TRUE(watchUntilOver({{a, 190}, {b, 180, true}}));
  const auto narrated = eventsOf("direct_narration", true);
  ASSERT_EQ(narrated.size(), 1u);
  EXPECT_EQ(narrated[0]->Text, aName + " won the fist fight: " + bName + " is beaten and stops fighting.");
  EXPECT_EQ(acts(), (std::vector<std::string>{act("calm_down", a), act("calm_down", b)}));
  const std::string line = "Fist fight: " + aName + " beat " + bName + ".";
  EXPECT_EQ(memoryLines(a), std::vector<std::string>{line});
  EXPECT_EQ(memoryLines(b), std::vector<std::string>{line});
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !memory::memoriesOf(b).empty(); }));
  const memory::Memory m = memory::memoriesOf(b).front();
  EXPECT_EQ(m.Content, "I got into a fist fight with " + aName + ". " + aName + " won.");
  EXPECT_DOUBLE_EQ(m.Importance, 0.7);
  EXPECT_EQ(m.Emotion, "angry");
  twelveSecondsLater();
  std::vector<std::string> later;
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    for (auto& l : acts()) later.push_back(l);
    return later.size() >= 2;
  }));
  EXPECT_EQ(later, (std::vector<std::string>{act("unblock", a), act("unblock", b)}));
}

struct OutcomeCase {
  const char* what;
  int aHP, bHP;      // health now, both started at 200
  bool bGone;        // b left the snapshot
  const char* beat;  // "a beat b", "b beat a" or "" for no result
};

TEST_F(Brawls, WhoLosesOrWhetherAnyoneDoes) {
  const OutcomeCase cases[] = {
      {"equal halves: the starter loses", 150, 150, false, "b beat a"},
      {"b at half, a above", 170, 150, false, "a beat b"},
      {"a fighter gone: no result", 200, 200, true, ""},
  };
  int n = 10;
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string a = entity(++n), b = entity(++n);
    world({{a}, {b}});
    const std::string aName = npcs::npcName(a), bName = npcs::npcName(b);
    startBrawl(b, npcs::npcSnapshot(a));
    std::vector<Fighter> now{{a, c.aHP}};
    if (!c.bGone) now.push_back({b, c.bHP});
    ASSERT_TRUE(watchUntilOver(now));
    const std::vector<std::string> lines = acts();
    EXPECT_EQ(lines, (std::vector<std::string>{act("brawl", a, b), act("calm_down", a), act("calm_down", b)}));
    const std::string beat = c.beat;
    const std::vector<std::string> expected =
        beat.empty()
            ? std::vector<std::string>{}
            : std::vector<std::string>{
                  "Fist fight: " + (beat == "a beat b" ? aName + " beat " + bName : bName + " beat " + aName) + "."};
    EXPECT_EQ(memoryLines(a), expected);
    twelveSecondsLater();
    std::vector<std::string> later;
    ASSERT_TRUE(corvane::test::waitUntil([&] {
      for (auto& l : acts()) later.push_back(l);
      return later.size() >= 2;
    }));
    EXPECT_EQ(later, (std::vector<std::string>{act("unblock", a), act("unblock", b)}));
  }
}

TEST_F(Brawls, AFightStillGoingAfter180sEndsWithoutAResult) {
  const std::string a = entity(31);
  world({{a}});
  startBrawl("", npcs::npcSnapshot(a));
  EXPECT_EQ(acts(), std::vector<std::string>{act("brawl", a, kPlayer)});
  EXPECT_FALSE(watchUntilOver({{a, 190}}, 178s));
  ASSERT_TRUE(watchUntilOver({{a, 190}}, 5s));
  EXPECT_EQ(acts(), std::vector<std::string>{act("calm_down", a)});  // nothing for the player's side
  EXPECT_TRUE(memoryLines(a).empty());
  EXPECT_TRUE(eventsOf("direct_narration").empty());
}

TEST_F(Brawls, ACompanionIsRefusedAgainstThePlayerOrAnotherCompanion) {
  const std::string mate = entity(41), other = entity(42), stranger = entity(43);
  world({{mate, 200, false, true}, {other, 200, false, true}, {stranger}});
  npcs::withNPC(mate, [](npcs::NPC& n) { n.Following = true; });
  npcs::withNPC(other, [](npcs::NPC& n) { n.Guard = true; });
  const npcs::NPC companion = npcs::npcSnapshot(mate);
  (void)sent();
  startBrawl("", companion);
  startBrawl("player", companion);
  startBrawl(other, companion);
  EXPECT_TRUE(acts().empty());
  EXPECT_EQ(brawlsRunning(), 0u);
  startBrawl(stranger, companion);
  EXPECT_EQ(acts(), std::vector<std::string>{act("brawl", mate, stranger)});
  ASSERT_TRUE(watchUntilOver({{mate, 200, false, true}, {other, 200, false, true}, {stranger, 100}}));
  EXPECT_EQ(acts(), (std::vector<std::string>{act("calm_down", mate), act("calm_down", stranger)}));
  twelveSecondsLater();
  std::vector<std::string> later;
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    for (auto& l : acts()) later.push_back(l);
    return later.size() >= 3;
  }));
  EXPECT_EQ(later, (std::vector<std::string>{act("unblock", mate), act("come_along", mate), act("unblock", stranger)}));
}

}  // namespace
}  // namespace corvane::senses
