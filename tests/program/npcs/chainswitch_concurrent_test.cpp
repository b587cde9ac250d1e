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
    saveNPCStore();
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
  // Two switchers at once: switches run one after the other.
  std::thread other([&] {
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(switchChain(i % 2 ? "a" : "b"));
  });
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(switchChain(i % 2 ? "a" : "b"));
  other.join();
  stop = true;
  saverClock.join();
  explicitSaves.join();
  snapshots.join();
  ASSERT_TRUE(switchChain("a"));
  expectChainIntact("a", 60);
  expectChainIntact("b", 40);
  EXPECT_EQ(npcSnapshot("cv:a-59").Name, "a person 59");
}

}  // namespace
}  // namespace corvane::npcs
