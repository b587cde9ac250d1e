/*
 * Exercises the removal of NPC records, both by a list of keys and by the share that a game start
 * forgets. Records are put straight into the shared store maps, each last seen one second before
 * the one put earlier, so the order of the put calls decides who is forgotten first. The helpers
 * hold the store lock only for their own access, because the wipe under test has to take it too.
 * The last test holds that lock on purpose to keep a wipe running while more hellos arrive.
 */
#include "program/config/config.h"
#include "program/npcs/npcclear.h"

#include "program/base/log.h"
#include "program/chains/chains.h"
#include "program/link/messages.h"
#include "tests/program/npcs/npc_fixture.h"
#include "tests/support/wait.h"

namespace corvane::npcs {
namespace {

using namespace std::chrono_literals;
using test::entity;

class ClearTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    loadChain();
  }
  // The change runs after the defaults are set and before the record is stored, so it can override
  // any of them, LastSeen included.
  void put(const std::string& key, std::function<void(NPC&)> change = {}) {
    NPC n;
    n.Key = key;
    // A "cv:" key is no entity id, so one is made from seenAgo, read here before it is raised
    // below: the sixth put of a test gets entity(905), clear of the small numbers used as keys.
    n.ID = key.starts_with("cv:") ? entity(900 + seenAgo) : key;
    n.UUID = newUUID();
    n.LastSeen = Time(test::testClock().now() - std::chrono::seconds(seenAgo++));
    if (change) change(n);
    std::lock_guard lock(storeMutex());
    storeMaps().ids[n.ID] = n.Key;
    storeMaps().records[key] = std::make_shared<NPC>(n);
  }
  bool has(const std::string& key) {
    std::lock_guard lock(storeMutex());
    return storeMaps().records.contains(key);
  }
  // Emptying the store does not reset this; it starts at 0 again with the new fixture object that
  // each test gets.
  int seenAgo = 0;
};

TEST_F(ClearTest, DeletesNamedRecordsButNeverCompanions) {
  put(entity(1));
  put(entity(2), [](NPC& n) { n.Following = true; });
  put(entity(3), [](NPC& n) { n.Guard = true; });
  put("cv:cv-0001", [](NPC& n) {
    n.CVID = "cv-0001";
    n.Persistent = true;
  });
  // Read before the clear, since the uuid is newly made by put and the record is gone afterwards.
  // It shows that a record can be named by uuid as well as by key.
  std::string uuid = npcSnapshot("cv:cv-0001").UUID;
  EXPECT_EQ(clearNPCKeys({entity(1), entity(2), entity(3), uuid, "unknown"}), 2);
  EXPECT_FALSE(has(entity(1)));
  EXPECT_FALSE(has("cv:cv-0001"));
  EXPECT_TRUE(has(entity(2)));
  EXPECT_TRUE(has(entity(3)));
  EXPECT_EQ(npcKeyFor(entity(1)), "");
  // Saved at once.
  Json saved = Json::parse(corvane::test::readFile(chainDir() / "npcs.json"));
  EXPECT_FALSE(saved.contains("cv:cv-0001"));
  // An empty list means nobody, not everybody.
  EXPECT_EQ(clearNPCKeys({}), 0);
}

// Unknown words and other letter cases give 0, so a mistyped setting wipes nothing.
TEST(StartWipeShare, Settings) {
  EXPECT_EQ(startWipeShare("half"), 0.5);
  EXPECT_EQ(startWipeShare("75"), 0.75);
  EXPECT_EQ(startWipeShare("all"), 1.0);
  EXPECT_EQ(startWipeShare(""), 0.0);
  EXPECT_EQ(startWipeShare("none"), 0.0);
  EXPECT_EQ(startWipeShare("HALF"), 0.0);
}

// Only the five plain passers-by are candidates: half of 5 is 2.5, rounded up to 3. The four
// exempt records were seen even longer ago, so they would go first if age alone decided.
TEST_F(ClearTest, HalfWipeForgetsTheThreeSeenLongestAgoOfFive) {
  updateConfig([](Config& c) { c.StartupNPCWipe = "half"; });
  for (int i = 1; i <= 5; ++i) put(entity(i));  // entity(1) seen most recently
  put("cv:cv-0002", [](NPC& n) { n.CVID = "cv-0002"; });
  put(entity(20), [](NPC& n) { n.Persistent = true; });
  put(entity(21), [](NPC& n) { n.Following = true; });
  put(entity(22), [](NPC& n) { n.Guard = true; });
  wipeOnStart();
  EXPECT_TRUE(has(entity(1)));
  EXPECT_TRUE(has(entity(2)));
  EXPECT_FALSE(has(entity(3)));
  EXPECT_FALSE(has(entity(4)));
  EXPECT_FALSE(has(entity(5)));
  for (const auto& kept : {std::string("cv:cv-0002"), entity(20), entity(21), entity(22)}) EXPECT_TRUE(has(kept));
}

// Half of 1 is 0.5 and removes 1; 75 percent of 5 is 3.75 and removes 4, leaving 1.
TEST_F(ClearTest, WipeSharesRoundHalfUp) {
  struct Case {
    const char* setting;
    int candidates;
    int left;
  } cases[] = {{"half", 1, 0}, {"75", 5, 1}, {"all", 3, 0}, {"", 4, 4}, {"half", 0, 0}};
  for (const auto& c : cases) {
    test::resetStore();
    updateConfig([&](Config& cfg) { cfg.StartupNPCWipe = c.setting; });
    for (int i = 0; i < c.candidates; ++i) put(entity(100 + i));
    wipeOnStart();
    EXPECT_EQ(static_cast<int>(test::recordCount()), c.left) << c.setting << " of " << c.candidates;
  }
}

TEST_F(ClearTest, AHelloWhileAStartWipeRunsStartsNoSecondOne) {
  for (int i = 0; i < 4; ++i) put(entity(i));
  auto wipes = [] {
    std::size_t n = 0;
    for (const auto& line : recentLog())
      n += line.starts_with("game start:") || line.find(" game start: ") != std::string::npos;
    return n;
  };
  // The log may hold lines of earlier wipes, so the checks compare against this count rather than
  // zero.
  auto before = wipes();
  auto& pool = Program::current().background();
  {
    // The first wipe waits for the store; the hellos after it come while it runs.
    std::unique_lock held(storeMutex());
    handleGameLine(R"({"t":"hello","v":"x"})");
    // The first wipe must have left the queue and be blocked on the store lock before the next
    // hello is sent, or the two would not overlap.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return pool.running() == 1 && pool.queued() == 0; }));
    handleGameLine(R"({"t":"hello","v":"x"})");
    handleGameLine(R"({"t":"hello","v":"x"})");
    // The later ones end at once instead of waiting behind the first.
    EXPECT_TRUE(corvane::test::waitUntil([&] { return pool.running() == 1 && pool.queued() == 0; }));
    EXPECT_EQ(wipes(), before);
  }
  ASSERT_TRUE(corvane::test::waitUntil([&] { return pool.running() == 0 && wipes() == before + 1; }));
  EXPECT_EQ(wipes(), before + 1);
  // Once it has ended, the next hello wipes again.
  handleGameLine(R"({"t":"hello","v":"x"})");
  EXPECT_TRUE(corvane::test::waitUntil([&] { return pool.running() == 0 && wipes() == before + 2; }));
}

}  // namespace
}  // namespace corvane::npcs
