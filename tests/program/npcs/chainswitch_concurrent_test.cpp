// Save-chain switches racing the periodic saver, the snapshot refresh and each other.
#include <atomic>
#include <thread>

#include "program/config/config.h"
#include "program/chains/chains.h"
#include "program/npcs/npcfile.h"
#include "tests/program/npcs/npc_fixture.h"
#include "tests/support/wait.h"

namespace corvane::npcs {
namespace {

namespace fs = std::filesystem;
using test::entity;

class ChainSwitchTest : public test::StoreTest {
 protected:
  // Fills chain `name` with `count` persistent characters whose keys start with the chain's name.
  void seedChain(const std::string& name, int count) {
    updateConfig([&](Config& c) { c.SaveChain = name; });
    loadChain();
    test::resetStore();
    for (int i = 0; i < count; ++i) {
      NPC n;
      n.Key = "cv:" + name + "-" + std::to_string(i);
      n.CVID = "cv-" + std::to_string(1000 + i);
      n.Persistent = true;
      n.Name = name + " person " + std::to_string(i);
      n.History = {{timeNow(), n.Name, "hello from " + name}};
      std::lock_guard lock(storeMutex());
      storeMaps().records[n.Key] = std::make_shared<NPC>(n);
    }
    (void)saveNPCStore();
    test::resetStore();
  }

  // The persistent keys in a chain's file, all of which must belong to that chain.
  void expectChainIntact(const std::string& name, int count) {
    Json j = Json::parse(corvane::test::readFile(folder.path() / "saves" / name / "npcs.json"));
    int own = 0;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!it.key().starts_with("cv:")) continue;
      EXPECT_TRUE(it.key().starts_with("cv:" + name + "-")) << name << " holds " << it.key();
      ++own;
      EXPECT_EQ(it.value()["history"][0]["text"], "hello from " + name);
    }
    EXPECT_EQ(own, count) << name;
  }
};

TEST_F(ChainSwitchTest, SwitchingThereAndBackLeavesBothChainsIntact) {
  seedChain("b", 3);
  seedChain("a", 5);
  loadNPCStore();
  ASSERT_TRUE(switchChain("b"));
  EXPECT_EQ(npcSnapshot("cv:b-0").Name, "b person 0");
  EXPECT_EQ(npcSnapshot("cv:a-0").Name, "someone");
  ASSERT_TRUE(switchChain("a"));
  EXPECT_EQ(npcSnapshot("cv:a-4").Name, "a person 4");
  expectChainIntact("a", 5);
  expectChainIntact("b", 3);
}

TEST_F(ChainSwitchTest, SwitchesRacingTheSaverAndTheSnapshotRefresh) {
  seedChain("b", 40);
  seedChain("a", 60);
  loadNPCStore();  // starts the periodic saver on the test clock
  std::atomic<bool> stop{false};
  std::thread saverClock([&] {
    // Sixty seconds of program time at a time: the periodic saver wakes and saves as fast as it can.
    while (!stop) test::testClock().advance(kSaveEvery);
  });
  std::thread explicitSaves([&] {
    while (!stop) saveNPCStore();
  });
  std::thread snapshots([&] {
    for (int s = 0; !stop; ++s) {
      std::vector<PedFacts> people;
      for (int i = 0; i < 8; ++i) people.push_back(test::person(entity(s % 50 + i)));
      observePeople(people, timeNow());
    }
  });
  // Two switchers at once: a switch asked for while another is under way is refused, never queued.
  std::atomic<int> switched{0};
  auto switchTo = [&](const char* name) {
    auto r = switchChain(name);
    if (r) ++switched;
    else EXPECT_EQ(r.error().why, ChainSwitchError::Why::Busy) << r.error().message;
  };
  std::thread other([&] {
    for (int i = 0; i < 10; ++i) switchTo(i % 2 ? "a" : "b");
  });
  for (int i = 0; i < 10; ++i) switchTo(i % 2 ? "a" : "b");
  other.join();
  EXPECT_GE(switched.load(), 1);
  stop = true;
  saverClock.join();
  explicitSaves.join();
  snapshots.join();
  ASSERT_TRUE(switchChain("a"));
  expectChainIntact("a", 60);
  expectChainIntact("b", 40);
  EXPECT_EQ(npcSnapshot("cv:a-59").Name, "a person 59");
}

TEST_F(ChainSwitchTest, ASwitchWhoseSaveFailsIsRefusedAndKeepsThePeople) {
  seedChain("b", 2);
  seedChain("a", 3);
  loadNPCStore();
  // A full disk, as far as the store is concerned: its temporary file cannot be made.
  fs::create_directories(folder.path() / "saves/a/npcs.json.tmp");
  auto refused = switchChain("b");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().why, ChainSwitchError::Why::SaveFailed);
  EXPECT_NE(refused.error().message.find("saving npcs failed"), std::string::npos) << refused.error().message;
  EXPECT_EQ(C()->SaveChain, "a");
  EXPECT_EQ(npcSnapshot("cv:a-2").Name, "a person 2");  // still in memory
  // Once the store can be written again, the switch goes through and nobody is lost.
  fs::remove(folder.path() / "saves/a/npcs.json.tmp");
  ASSERT_TRUE(switchChain("b"));
  EXPECT_EQ(npcSnapshot("cv:b-1").Name, "b person 1");
  expectChainIntact("a", 3);
}

TEST_F(ChainSwitchTest, ASecondSwitchWhileOneIsUnderWayIsRefusedAtOnce) {
  seedChain("b", 1);
  seedChain("a", 1);
  loadNPCStore();
  // A store whose save waits until the test lets it go: the first switch stays under way meanwhile.
  // Its state outlives the test, since the registration does.
  static std::atomic<bool> saving{false}, release{false};
  chainStores().add(ChainStore::Cars, "held",
                    {.save = []() -> Result<void> {
                       saving = true;
                       while (!release) std::this_thread::yield();
                       return {};
                     },
                     .clear = [] {},
                     .load = [] {}});
  std::thread first([] { EXPECT_TRUE(switchChain("b")); });
  ASSERT_TRUE(corvane::test::waitUntil([&] { return saving.load(); }));
  auto second = switchChain("a");
  release = true;
  first.join();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().why, ChainSwitchError::Why::Busy);
  EXPECT_EQ(C()->SaveChain, "b");
}

}  // namespace
}  // namespace corvane::npcs
