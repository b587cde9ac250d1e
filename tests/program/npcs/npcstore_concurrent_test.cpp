// Readers copy records while the snapshot refresh, changes and saves run; run under ThreadSanitizer.
#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "program/chains/chains.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npclines.h"
#include "tests/program/npcs/npc_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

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

// A record at generation g: every field that the changes below touch says g, so a record written half
// before and half after a change shows two generations.
void setGeneration(NPC& n, int g) {
  n.Age = g;
  n.Name = fmt::format("gen {}", g);
  n.History.assign(static_cast<std::size_t>(g % 5 + 1), Line{timeNow(), n.Name, n.Name});
  n.Memories.assign(30, StoredText(fmt::format("gen {} memory", g)));
  n.Mood = n.Name;
}

// Saves while another task changes records' fields time after time, adds people, and makes the map
// spread its records over another number of buckets: each record is in the file once, written whole at
// one generation.
TEST_F(StoreConcurrency, ASaveWritesEachRecordWholeWhileItChanges) {
  constexpr int kRecords = 2000;
  auto key = [](int i) { return fmt::format("rec-{:04}", i); };
  for (int i = 0; i < kRecords; ++i) {
    auto n = std::make_shared<NPC>();
    n->Key = key(i);
    n->Persistent = true;
    setGeneration(*n, 0);
    std::lock_guard lock(storeMutex());
    storeMaps().records[n->Key] = std::move(n);
  }
  std::atomic<int> changes{0};
  // Stopped and joined when the test ends, also when an assertion ends it early.
  std::jthread changer([&](std::stop_token stop) {
    for (int g = 1, added = 0; !stop.stop_requested(); ++g) {
      {
        std::lock_guard lock(storeMutex());
        for (int i = 0; i < kRecords; ++i) setGeneration(*storeMaps().records.at(key(i)), g);
        for (int k = 0; k < 5 && added < 5000; ++k) {
          auto n = std::make_shared<NPC>();
          n->Key = fmt::format("new-{:06}", added++);
          n->Persistent = true;
          storeMaps().records[n->Key] = std::move(n);
        }
        storeMaps().records.rehash(g % 2 == 0 ? 3 * kRecords : 6 * kRecords);
      }
      ++changes;
      // Pacing, not a wait: a mutex does not queue its waiters, and the saver must get the lock too.
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  ASSERT_TRUE(corvane::test::waitUntil([&] { return changes.load() > 0; }));
  // Saves until four of them had changes made while they ran; a busy machine may leave the changing
  // task waiting through a save now and then.
  int overlapped = 0;
  for (int save = 0; save < 200 && overlapped < 4; ++save) {
    SCOPED_TRACE(save);
    const int before = changes.load();
    ASSERT_TRUE(saveNPCStore());
    if (changes.load() > before) ++overlapped;
    const std::string text = corvane::test::readFile(npcStorePath());
    std::size_t members = 0;
    for (auto at = text.find("\":{\"key\":\"rec-"); at != std::string::npos;
         at = text.find("\":{\"key\":\"rec-", at + 1))
      ++members;
    EXPECT_EQ(members, static_cast<std::size_t>(kRecords));
    const Json file = Json::parse(text);
    for (int i = 0; i < kRecords; ++i) {
      const Json& r = file.at(key(i));
      const auto g = r.at("age").get<int>();
      const std::string name = fmt::format("gen {}", g);
      ASSERT_EQ(r.at("name"), name) << key(i);
      ASSERT_EQ(r.at("mood"), name) << key(i);
      ASSERT_EQ(r.at("history").size(), static_cast<std::size_t>(g % 5 + 1)) << key(i);
      for (const auto& line : r.at("history")) ASSERT_EQ(line.at("text"), name) << key(i);
      ASSERT_EQ(r.at("memories").size(), 30u) << key(i);
      for (const auto& memory : r.at("memories")) ASSERT_EQ(memory, name + " memory") << key(i);
    }
  }
  EXPECT_EQ(overlapped, 4);
}

}  // namespace
}  // namespace corvane::npcs
