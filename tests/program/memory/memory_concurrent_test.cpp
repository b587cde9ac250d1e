// Writers, recalls, relation bumps and saves at the same time: nothing is lost and every file decodes.
#include <thread>

#include "platform/files.h"
#include "program/memory/recall.h"
#include "program/memory/relations.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

TEST_F(MemoryTest, StoresRecallsBumpsAndSavesRunTogether) {
  for (int p = 1; p <= 4; ++p) addPerson({entity(p), "Person " + std::to_string(p)});
  constexpr int kEach = 150;
  {
    std::vector<std::jthread> workers;
    for (int p = 1; p <= 4; ++p)
      workers.emplace_back([p] {
        for (int i = 0; i < kEach; ++i) {
          storeMemory(entity(p), "Memory " + std::to_string(i) + " about the harbour", 0.5, "", {}, "", {});
          bumpRelation(entity(p), "player", "", 1, 1);
        }
      });
    for (int r = 0; r < 2; ++r)
      workers.emplace_back([] {
        for (int i = 0; i < 100; ++i) recallExplain(entity(1 + i % 4), "harbour", 5, i % 2 == 0);
      });
    workers.emplace_back([] {
      for (int i = 0; i < 20; ++i) {
        (void)saveMemories();
        (void)saveRelations();
      }
    });
  }
  ASSERT_TRUE(saveMemories());
  auto decoded = decodeMemories(*platform::readWholeFile(memoriesPath()));
  ASSERT_TRUE(decoded);
  std::set<std::int64_t> ids;
  for (int p = 1; p <= 4; ++p) {
    ASSERT_EQ(decoded->at(entity(p)).size(), static_cast<std::size_t>(kEach));
    for (const auto& m : decoded->at(entity(p))) ids.insert(m.ID);
    EXPECT_EQ(getRelation(entity(p), "player").Interactions, kEach);
  }
  EXPECT_EQ(ids.size(), 4u * kEach);  // every id given once
}

}  // namespace
}  // namespace corvane::memory::test
