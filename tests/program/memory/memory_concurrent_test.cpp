// Writers, recalls, relation bumps and saves at the same time: nothing is lost and every file decodes.
// A burst of events while the model hangs: the receivers that keep data see every one.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/base/background.h"
#include "program/base/jsonstream.h"
#include "program/base/log.h"
#include "program/events/bus.h"
#include "program/events/trigger.h"
#include "program/memory/observe.h"
#include "program/memory/recall.h"
#include "program/memory/relations.h"
#include "tests/program/memory/memory_fixture.h"
#include "tests/support/temp_folder.h"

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
    for (const auto& m : decoded->at(entity(p))) ids.insert(m->ID);
    EXPECT_EQ(getRelation(entity(p), "player").Interactions, kEach);
  }
  EXPECT_EQ(ids.size(), 4u * kEach);  // every id given once
}

// Saves while memories are stored, marked by recalls and moved between keys: every file holds the table
// as it stood at one moment, so a memory moved during a save is neither lost nor written twice.
TEST_F(MemoryTest, EachSaveWhileWritersRunHoldsEveryMemoryOnce) {
  addPerson({entity(1), "Rosa"});
  addPerson({entity(2), "Dom"});
  constexpr int kMoving = 300;
  for (int i = 0; i < kMoving; ++i) storeMemory(entity(1), "Moving memory " + std::to_string(i), 0.5, "", {}, "", {});
  ASSERT_EQ(memoryCount(entity(1)), 300);
  std::atomic<bool> done{false};
  std::atomic<int> stored{0};
  std::vector<std::string> problems;
  {
    std::vector<std::jthread> workers;
    workers.emplace_back([&] {
      while (!done) {
        rekeyMemories(entity(1), "elsewhere");
        rekeyMemories("elsewhere", entity(1));
      }
    });
    workers.emplace_back([&] {
      for (int i = 0; i < 400 && !done; ++i)
        if (storeMemory(entity(2), "Growing memory " + std::to_string(i), 0.5, "", {}, "", {})) ++stored;
    });
    workers.emplace_back([&] {
      while (!done) recallExplain(entity(2), "growing memory", 5, false);
    });
    std::size_t lastGrowing = 0;
    for (int save = 0; save < 25; ++save) {
      {
        std::lock_guard lock(memoryStore().mutex);
        memoryStore().dirty = true;
      }
      if (!saveMemories()) {
        problems.push_back("save " + std::to_string(save) + " failed");
        continue;
      }
      auto decoded = decodeMemories(*platform::readWholeFile(memoriesPath()));
      if (!decoded) {
        problems.push_back("save " + std::to_string(save) + " does not decode");
        continue;
      }
      std::set<std::int64_t> ids;
      std::size_t moving = 0, growing = 0, total = 0;
      for (const auto& [key, list] : *decoded)
        for (const auto& m : list) {
          ids.insert(m->ID);
          ++total;
          if (m->Content.starts_with("Moving")) ++moving;
          else ++growing;
          if (m->Actor != key) problems.push_back("memory " + std::to_string(m->ID) + " names another owner");
        }
      if (ids.size() != total) problems.push_back("save " + std::to_string(save) + " holds a memory twice");
      if (moving != kMoving)
        problems.push_back("save " + std::to_string(save) + " holds " + std::to_string(moving) + " moving memories");
      if (growing < lastGrowing) problems.push_back("save " + std::to_string(save) + " lost stored memories");
      lastGrowing = growing;
    }
    done = true;
  }
  EXPECT_TRUE(problems.empty()) << problems.front() << " (and " << problems.size() - 1 << " more)";
  ASSERT_TRUE(saveMemories());
  auto decoded = decodeMemories(*platform::readWholeFile(memoriesPath()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->at(entity(2)).size(), static_cast<std::size_t>(stored.load()));
}

// The relations are saved in pieces: saves while relations move between keys still hold each once.
TEST_F(MemoryTest, EachRelationsSaveWhileTheyMoveHoldsEveryRelationOnce) {
  constexpr int kRelations = 5000;  // more than one piece
  {
    auto& store = relationStore();
    std::lock_guard lock(store.mutex);
    for (int i = 0; i < kRelations; ++i) {
      KeptRelation kept;
      kept.Record.A = "mover";
      kept.Record.B = fmt::format("other-{:05}", i);
      kept.Record.Interactions = 1;
      kept.Key = pairKey(kept.Record.A, kept.Record.B);
      std::string key = kept.Key;
      store.relations.emplace(std::move(key), std::make_shared<const KeptRelation>(std::move(kept)));
    }
    ++store.shape;
  }
  std::atomic<bool> done{false};
  std::vector<std::string> problems;
  {
    std::jthread mover([&] {
      while (!done) {
        rekeyRelations("mover", "a-mover");  // sorted before the others, then after
        rekeyRelations("a-mover", "mover");
        // A mutex does not queue its waiters: without a pause this loop could keep the saves out forever.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    for (int save = 0; save < 20; ++save) {
      if (!saveRelations()) {
        problems.push_back("save " + std::to_string(save) + " failed");
        continue;
      }
      std::map<std::string, Relation> saved;
      if (!decodeJson(*platform::readWholeFile(relFile()), saved)) {
        problems.push_back("save " + std::to_string(save) + " does not decode");
        continue;
      }
      std::set<std::string> others;
      for (const auto& [key, r] : saved) others.insert(r.A.ends_with("mover") ? r.B : r.A);
      if (saved.size() != kRelations || others.size() != kRelations)
        problems.push_back(fmt::format("save {} holds {} relations of {} people", save, saved.size(), others.size()));
    }
    done = true;
  }
  EXPECT_TRUE(problems.empty()) << problems.front() << " (and " << problems.size() - 1 << " more)";
}

// Every event also fires a trigger whose response asks a model that never answers: the triggers tie up
// whatever runs them, and the memory observations and relation steps of every event must still land.
TEST_F(MemoryTest, ABurstWhileTheModelHangsLosesNoObservationAndNoRelationStep) {
  auto hung = std::make_unique<tools::ModelServer>(
      tools::Json{{"rules", tools::Json::array({{{"api", "chat"}, {"delay_ms", 600'000}}})}});
  updateConfig([&](Config& c) {
    c.Providers = {corvane::test::chatProvider("local-test", "Test models", hung->url("/v1"), "sk-test-0123456789")};
    // One segment takes the whole burst, so that every line is seen in one place.
    c.MemMaxEvents = 10'000;
  });
  std::filesystem::create_directories(folder / "triggers");
  corvane::test::writeFile(folder / "triggers" / "muse.yaml",
                           "name: muse\nenabled: true\neventCriteria: {eventType: dialogue}\n"
                           "response: {type: player_thought, content: \"{{ event.text }}\"}\n");
  events::reloadTriggers();
  addPerson({entity(1), "Rosa"});
  addPerson({entity(2), "Dom"});
  world({{entity(1), 2}, {entity(2), 3}});

  constexpr int kEmitters = 4, kEach = 500, kEvents = kEmitters * kEach;
  const auto started = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> emitters;
    for (int t = 0; t < kEmitters; ++t)
      emitters.emplace_back([t] {
        for (int i = 0; i < kEach; ++i)
          events::emitEvent({.Type = "dialogue",
                             .Originator = entity(1),
                             .Target = entity(2),
                             .Text = "Rosa: line " + std::to_string(t) + "-" + std::to_string(i)});
      });
  }
  const auto emitted = std::chrono::steady_clock::now();
  auto open = [](const std::string& key) {
    std::lock_guard lock(memoryStore().mutex);
    auto it = segments().open.find(key);
    return it == segments().open.end() ? std::vector<Observation>{} : it->second;
  };
  const bool landed = corvane::test::waitUntil([&] {
    return open(entity(1)).size() >= kEvents && open(entity(2)).size() >= kEvents &&
           getRelation(entity(1), entity(2)).Interactions >= kEvents;
  });
  const auto kept = std::chrono::steady_clock::now();
  EXPECT_TRUE(landed) << open(entity(1)).size() << " and " << open(entity(2)).size() << " observations, "
                      << getRelation(entity(1), entity(2)).Interactions << " relation steps of " << kEvents;
  for (const auto& key : {entity(1), entity(2)}) {
    std::set<std::string> lines;
    for (const auto& o : open(key)) lines.insert(o.Text);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kEvents)) << key << ": every line once";
  }
  EXPECT_EQ(getRelation(entity(1), entity(2)).Interactions, kEvents);
  EXPECT_TRUE(corvane::test::waitUntil([&] { return hung->requestCount() > 0; })) << "the triggers asked the model";

  std::uint64_t records = 0, model = 0, shared = 0;
  for (const auto& w : workStatus()) {
    if (w.name == "records") records = w.dropped;
    else if (w.name == "model") model = w.dropped;
    else if (w.name == "background") shared = w.dropped;
  }
  EXPECT_EQ(records, 0u);
  // Nor is the persistence check of a relation that changed 2,000 times.
  EXPECT_EQ(shared, 0u);
  // The triggers' own lane gave out, and said so.
  EXPECT_GT(model, 0u);
  int logged = 0;
  for (const auto& line : recentLog()) logged += line.find("model work fireTriggers dropped") != std::string::npos;
  EXPECT_GE(logged, 1);
  using Seconds = std::chrono::duration<double>;
  std::printf("event burst: %d events emitted in %.2f s, kept in %.2f s; dropped: records %llu, model %llu, "
              "background %llu\n",
              kEvents, Seconds(emitted - started).count(), Seconds(kept - started).count(),
              static_cast<unsigned long long>(records), static_cast<unsigned long long>(model),
              static_cast<unsigned long long>(shared));
  hung.reset();  // the waiting calls fail now, so the program's lanes stop at once
}

}  // namespace
}  // namespace corvane::memory::test
