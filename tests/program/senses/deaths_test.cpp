// Deaths through the real reader and comparison on the test clock: a person alive in one snapshot and
// dead in the next reaches onPedDied (its record, the npc_death event, the memories of those close to it,
// the saved store) and the companions' batch (their memories and one reaction in the real turn queue).
#include <cstdio>

#include <fmt/format.h>

#include "program/memory/memory_store.h"
#include "program/memory/relations.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"
#include "program/senses/deaths.h"
#include "tests/program/senses/fight_fixture.h"
#include "tests/support/background_view.h"

namespace corvane::senses::test {
namespace {

using namespace std::chrono_literals;

class Deaths : public FightTest {
 protected:
  void SetUp() override {
    FightTest::SetUp();
    deathLog.emplace("death");
  }
  void TearDown() override {
    deathLog.reset();
    FightTest::TearDown();
  }
  // Makes the person of the last snapshot a persistent character.
  static void persist(const std::string& id, const std::string& cvid, std::optional<bool> keep = std::nullopt) {
    npcs::withNPC(id, [&](npcs::NPC& n) {
      n.CVID = cvid;
      n.Persistent = true;
      n.KeepAfterDeath = keep;
    });
  }
  // One snapshot of these people after the clock moved on; waits for nothing (the batch's timer sleeps).
  void show(const std::vector<Body>& people, Duration after = 1s) {
    last = people;
    testClock().advance(after);
    SnapshotLine line;
    line.ms(1).player(Me{}.player()).people();
    for (const auto& p : people) line.person(p.person());
    snap(line);
  }
  // A person alive beside the player, then dead.
  void dies(std::vector<Body> people, const std::string& id, bool byPlayer = false) {
    show(people);
    for (Body& b : people)
      if (b.id == id) b.dead = true, b.dmg = byPlayer, b.hp = 0;
    show(people);
  }
  // The rest of the batch's 2.5 s (with witnesses, their background piece's 1.5 s sleep on the clock
  // first), then the next snapshot, which tells the batch; then all done.
  void batchEnds(Duration rest = 2500ms, bool witnesses = false) {
    if (witnesses) {
      ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), testClock(), {1500ms}));
    }
    show(last, rest);
    ASSERT_TRUE(backgroundIdle());
  }
  std::vector<Body> last;
  std::vector<std::string> deathTurns() {
    std::vector<std::string> out;
    for (auto& t : turns())
      if (t.find(" companion-death ") == 1) out.push_back(std::move(t));
    return out;
  }
  std::vector<events::Event> deathEvents() {
    std::vector<events::Event> out;
    for (auto& e : events())
      if (e.Type == "npc_death") out.push_back(std::move(e));
    return out;
  }
  std::optional<SessionLines> deathLog;
};

std::string stranger(const std::string& dead) {
  return "1 companion-death (" + dead +
         " just died right next to you. React out loud NOW, in your own way: shock, grief, anger, fear, a curse, their "
         "name - whatever you really feel. One or two short sentences.)";
}

TEST_F(Deaths, AStrangerWithoutACvidChangesNoRecordYetTheCompanionsReact) {
  const std::string mate = entity(1), man = entity(2);
  dies({{.id = mate, .x = 3, .follower = true}, {.id = man, .x = 5}}, man);
  batchEnds();
  EXPECT_TRUE(deathEvents().empty());
  EXPECT_FALSE(npcs::npcSnapshot(man).Deceased);
  const std::vector<std::string> reacted = deathTurns();
  ASSERT_EQ(reacted.size(), 1u);
  EXPECT_EQ(reacted[0], stranger(npcs::npcSnapshot(man).Name));
  EXPECT_EQ(deathLog->lines().size(), 1u);
  const auto lines = npcs::npcSnapshot(mate).Memories;
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().ends_with(" just died right in front of you while you were out with Vic."));
}

TEST_F(Deaths, TheRecordsOwnSettingWinsOverTheConfiguration) {
  const std::string man = entity(11);
  show({{.id = man, .x = 5}});
  persist(man, "cv-11", false);
  dies({{.id = man, .x = 5}}, man);
  batchEnds();
  EXPECT_FALSE(npcs::npcSnapshot(man).Deceased);
  EXPECT_TRUE(deathEvents().empty());
}

TEST_F(Deaths, ACompanionKilledByThePlayerIsMournedAndStaysDeadOnFile) {
  const std::string ana = entity(21), friendOf = entity(22), mate = entity(23);
  std::vector<Body> people{
      {.id = ana, .x = 4, .follower = true}, {.id = friendOf, .x = 40}, {.id = mate, .x = 6, .guard = true}};
  show(people);
  persist(ana, "cv-21");
  npcs::withNPC(ana, [](npcs::NPC& n) { n.Following = true; });
  const npcs::NPC before = npcs::npcSnapshot(ana);
  const std::string friendKey = npcs::npcKeyFor(friendOf);
  ASSERT_TRUE(memory::bumpRelation(before.Key, friendKey, "old friends", 0.5, 10));
  dies(people, ana, true);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return npcs::npcSnapshot(ana).Deceased; }));
  const npcs::NPC after = npcs::npcSnapshot(ana);
  EXPECT_TRUE(after.DiedHow.starts_with("was killed by Vic at ")) << after.DiedHow;
  EXPECT_FALSE(after.Following);
  std::vector<events::Event> died;
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    for (auto& e : deathEvents()) died.push_back(std::move(e));
    return !died.empty();
  }));
  ASSERT_EQ(died.size(), 1u);
  EXPECT_EQ(died[0].Target, "player");
  EXPECT_EQ(died[0].Text, before.Name + " " + after.DiedHow);
  EXPECT_EQ(died[0].Data->value("cv_id", ""), "cv-21");
  EXPECT_EQ(died[0].Data->value("by_player", false), true);
  // The friend may remember other things first (what it witnessed): it is the mourning that is waited for.
  const std::string mourned = before.Name + " died (killed by Vic at ";
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    for (const auto& m : npcs::npcSnapshot(friendOf).Memories)
      if (m.find(mourned) != std::string::npos) return true;
    return false;
  })) << fmt::format("{}", fmt::join(npcs::npcSnapshot(friendOf).Memories, " | "));
  // The store on disk says so, as another program reads it (the record is saved before the event).
  const std::string script = "import json,sys; d=json.load(open(sys.argv[1])); "
                             "print([p.get('deceased') for p in (d.values() if isinstance(d, dict) else d) "
                             "if isinstance(p, dict) and p.get('cv_id')=='cv-21'])";
  const std::string command = "python3 -c \"" + script + "\" '" + npcs::npcStorePath().string() + "'";
  std::FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char buffer[256] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
  pclose(out);
  EXPECT_EQ(std::string(buffer, n), "[True]\n");
  // The crew's batch: grief at 0.95 for the witness, the crew instruction.
  batchEnds(2500ms, true);
  const auto reacted = deathTurns();
  ASSERT_EQ(reacted.size(), 1u);
  EXPECT_NE(reacted[0].find(before.Name + " (one of your crew, out with Vic like you) just died right next to you - "
                                          "someone who was with you and Vic. This hits hard."),
            std::string::npos)
      << reacted[0];
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !memory::memoriesOf(mate).empty(); }));
  const memory::Memory m = memory::memoriesOf(mate).front();
  EXPECT_DOUBLE_EQ(m.Importance, 0.95);
  EXPECT_EQ(m.Emotion, "grief");
}

TEST_F(Deaths, DeathsWithinTwoAndAHalfSecondsMakeOneBatch) {
  const std::string mate = entity(31), one = entity(32), two = entity(33), three = entity(34);
  std::vector<Body> people{
      {.id = mate, .x = 3, .follower = true}, {.id = one, .x = 5}, {.id = two, .x = 7}, {.id = three, .x = 9}};
  show(people);
  people[1].dead = true;
  show(people, 0s);
  people[2].dead = true;
  show(people, 1s);
  batchEnds(1500ms);  // 2.5 s after the first
  std::vector<std::string> reacted = deathTurns();
  ASSERT_EQ(reacted.size(), 1u);
  EXPECT_NE(reacted[0].find(" and "), std::string::npos) << reacted[0];
  people[3].dead = true;
  show(people, 500ms);  // 3 s after the first
  batchEnds();
  reacted = deathTurns();
  ASSERT_EQ(reacted.size(), 1u);
  EXPECT_EQ(reacted[0].find(" and "), std::string::npos) << reacted[0];
}

TEST_F(Deaths, NoCompanionWithinSixtyMetresMeansNothing) {
  const std::string mate = entity(41), man = entity(42);
  dies({{.id = mate, .x = 70, .follower = true}, {.id = man, .x = 2}}, man);
  batchEnds();
  EXPECT_TRUE(deathTurns().empty());
  EXPECT_TRUE(deathLog->lines().empty());
}

}  // namespace
}  // namespace corvane::senses::test
