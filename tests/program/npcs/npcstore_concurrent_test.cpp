// Readers copy records while the snapshot refresh, changes and saves run; run under ThreadSanitizer.
#include <atomic>
#include <thread>

#include "program/chains/chains.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npclines.h"
#include "tests/program/npcs/npc_fixture.h"

namespace corvane::npcs {
namespace {

using test::entity;

class StoreConcurrency : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    loadChain();
  }
};

TEST_F(StoreConcurrency, ReadersCopyWhileSnapshotsAreObserved) {
  constexpr int kSnapshots = 300;
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};
  std::thread observer([&] {
    for (int s = 0; s < kSnapshots; ++s) {
      std::vector<PedFacts> people;
      for (int i = 0; i < 32; ++i) {
        // People come and go; every tenth snapshot some entity ids show another model.
        auto p = test::person(entity((s + i) % 64), s % 10 == 0 ? 2 : 1, i % 2 == 0);
        p.Follower = (s + i) % 7 == 0;
        people.push_back(p);
      }
      observePeople(people, timeNow());
    }
    done = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&, r] {
      while (!done) {
        std::string id = entity((r * 13 + static_cast<int>(reads.load())) % 64);
        NPC copy = npcSnapshot(id);
        if (!copy.Key.empty()) {
          EXPECT_EQ(copy.ID, id);
        }
        (void)npcName(id);
        if (r == 0) (void)allNPCs();
        if (r == 1) addHistory(id, "someone", "a line");
        if (r == 2) addMemory(id, "a memory");
        if (r == 3) saveNPCStore();
        ++reads;
      }
    });
  observer.join();
  for (auto& t : readers) t.join();
  EXPECT_GT(reads.load(), 0);
  // Every id-map entry leads to a record that carries that id.
  std::lock_guard lock(storeMutex());
  for (const auto& [id, key] : storeMaps().ids) {
    auto r = storeMaps().records.find(key);
    ASSERT_NE(r, storeMaps().records.end()) << id;
    EXPECT_EQ(r->second->ID, id);
  }
  EXPECT_LE(storeMaps().records.size(), 64u);
}

}  // namespace
}  // namespace corvane::npcs
