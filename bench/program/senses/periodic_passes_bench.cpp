// The two periodic passes that look for a few people in the whole store: the companions' return pass
// (every 3 s, the followers and guards) and the watch of the persistent people (every 15 s), at 1,000,
// 5,000 and 20,000 people with full conversation and memory lists. Each has its peer in the same run:
// the same pass over a copy of the whole store, filtered afterwards, as they used to be. The return pass
// has two more: the walk of every record it made before the store kept an index of companions, and the
// pass right after the maps were handed out, when that index is built anew.
//
// 40 persistent people, 32 of them in the picture with the player (two followers, two guards among
// them) and 8 already gone, so that neither pass asks the game anything.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/npcs/persistent.h"
#include "program/senses/install.h"
#include "program/senses/player_state.h"
#include "tests/program/link/link_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::senses {
namespace {

constexpr int kPersonas = 40, kInPicture = 32;

std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'D') + digits;
}

npcs::PedFacts facts(int n) {
  npcs::PedFacts p;
  p.ID = entity(n);
  p.Model = 1000 + n % 40;
  p.Male = n % 2 == 0;
  p.Human = true;
  p.MK = "00000000ABCD" + std::to_string(1000 + n % 40);
  p.X = n % 8;
  p.Y = n / 8 % 8;
  return p;
}

// The link harness's program with the senses installed, a plug-in connected, and the store.
struct Linked {
  Linked() {
    install(Program::current());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    client.connect(link.pipe());
    client.send(R"({"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0})"
                "\n");
    client.awaitServed();
  }

  // A store of count people with 60 lines, 60 memories and a 400-byte summary each; the first kPersonas
  // are persistent.
  void fill(int count) {
    npcs::StoreMaps maps;
    for (int i = 0; i < count; ++i) {
      auto n = std::make_shared<npcs::NPC>(npcs::newNPC(facts(i)));
      n->LastSeen = timeNow();
      for (int h = 0; h < 60; ++h)
        n->History.push_back(
            {timeNow(), n->Name, "a line of conversation number " + std::to_string(h) + " with some words"});
      for (int m = 0; m < 60; ++m) n->Memories.push_back("Mar 7 09:05: remembered thing " + std::to_string(m));
      n->Bio.emplace();
      n->Bio->Summary = std::string(400, 's');
      if (i < kPersonas) {
        n->CVID = fmt::format("cv-{:04}", i + 1);
        n->Key = "cv:" + n->CVID;
        n->Persistent = true;
        n->Despawned = i >= kInPicture;
      }
      maps.ids[n->ID] = n->Key;
      maps.records[n->Key] = std::move(n);
    }
    {
      std::lock_guard lock(npcs::storeMutex());
      npcs::storeMaps() = std::move(maps);
    }
    playing();
    if (!test::waitUntil([] { return gameState() == kPlaying && isConnected(); }))
      throw std::runtime_error("the game does not count as playing");
    const auto companions = npcs::npcsWhere([](const npcs::NPC& n) { return n.Following || n.Guard; });
    if (companions.size() != 4 || npcs::personas().size() != kPersonas)
      throw std::runtime_error("the store does not hold the people the passes look for");
  }

  // A fresh snapshot with the persistent people in the picture, so that the game counts as playing.
  void playing() {
    std::string peds;
    for (int i = 0; i < kInPicture; ++i) {
      const npcs::PedFacts p = facts(i);
      if (!peds.empty()) peds += ',';
      peds += fmt::format(R"({{"id":"{}","x":{},"y":{},"z":0,"human":true,"model":{},"hp":200,"mk":"{}",)"
                          R"("follower":{},"guard":{}}})",
                          p.ID, p.X, p.Y, p.Model, p.MK, i < 2, i >= 2 && i < 4);
    }
    handleGameLine(fmt::format(R"({{"t":"snap","gt":{},"fg":true,"player":{{"x":0,"y":0,"z":0,"h":0}},"peds":[{}]}})",
                               ++gameTimer, peds));
  }

  test::TempFolder folder{"periodic-passes-bench"};
  test::LinkHarness link;
  test::RawClient client;
  long long gameTimer = 0;
};

// The pass's look at one person in the picture: whether they are close to the player.
bool near(const Snapshot& world, const Ped& p) {
  const Player& pl = world.PlayerState;
  return std::hypot(p.X - pl.X, p.Y - pl.Y, p.Z - pl.Z) <= 100;
}

template <class Pass>
void run(benchmark::State& state, Pass&& pass) {
  // A program of its own for each run: it has to end before the benchmark program's does.
  Linked l;
  l.fill(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    l.playing();
    state.ResumeTiming();
    pass();
  }
  state.SetLabel(fmt::format("{} people", state.range(0)));
}

void BM_ReturnPass(benchmark::State& state) {
  run(state, [] { returnsPass(); });
}

// Peer: the followers and guards found in a copy of the whole store.
void BM_ReturnPassWholeCopy(benchmark::State& state) {
  run(state, [] {
    SnapshotPtr world = currentWorld();
    int close = 0;
    for (const npcs::NPC& npc : npcs::allNPCs()) {
      if (!(npc.Following || npc.Guard) || npc.Key.empty()) continue;
      const Ped* p = npc.ID.empty() ? nullptr : world->ped(npc.ID);
      close += p && near(*world, *p);
    }
    if (close != 4) throw std::runtime_error("the peer found " + std::to_string(close) + " companions");
  });
}

// The pass after a change through the store's maps: its index of companions is built anew from every
// record first.
void BM_ReturnPassAfterTheMapsWereHandedOut(benchmark::State& state) {
  Linked l;
  l.fill(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    l.playing();
    {
      std::lock_guard lock(npcs::storeMutex());
      benchmark::DoNotOptimize(npcs::storeMaps().records.size());
    }
    state.ResumeTiming();
    returnsPass();
  }
  state.SetLabel(fmt::format("{} people", state.range(0)));
}

// Peer: the followers and guards found by a walk of every record under the store lock, as the pass did
// before the store kept an index of them.
void BM_ReturnPassWalkOfEveryRecord(benchmark::State& state) {
  run(state, [] {
    SnapshotPtr world = currentWorld();
    int close = 0;
    const auto companions =
        npcs::npcsWhere([](const npcs::NPC& n) { return (n.Following || n.Guard) && !n.Key.empty(); });
    for (const npcs::NPC& npc : companions) {
      const Ped* p = npc.ID.empty() ? nullptr : world->ped(npc.ID);
      close += p && near(*world, *p);
    }
    if (close != 4) throw std::runtime_error("the peer found " + std::to_string(close) + " companions");
  });
}

void BM_PersonasPass(benchmark::State& state) {
  run(state, [] { npcs::watchPersonasOnce(); });
}

// Peer: the persistent people found in a copy of the whole store, then the watch's look at each.
void BM_PersonasPassWholeCopy(benchmark::State& state) {
  run(state, [] {
    SnapshotPtr world = currentWorld();
    std::vector<npcs::NPC> people;
    for (npcs::NPC& npc : npcs::allNPCs())
      if (!npc.CVID.empty() && !npc.Deceased) people.push_back(std::move(npc));
    std::stable_sort(people.begin(), people.end(),
                     [](const npcs::NPC& a, const npcs::NPC& b) { return a.CVID < b.CVID; });
    int missing = 0;
    for (const npcs::NPC& npc : people)
      if (!npc.ID.empty() && !npc.Despawned && !world->ped(npc.ID)) ++missing;
    if (people.size() != kPersonas || missing != 0) throw std::runtime_error("the peer found the wrong people");
  });
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
  b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}
BENCHMARK(BM_ReturnPassWholeCopy)->Apply(sizes);
BENCHMARK(BM_ReturnPassWalkOfEveryRecord)->Apply(sizes);
BENCHMARK(BM_ReturnPassAfterTheMapsWereHandedOut)->Apply(sizes);
BENCHMARK(BM_ReturnPass)->Apply(sizes);
BENCHMARK(BM_PersonasPassWholeCopy)->Apply(sizes);
BENCHMARK(BM_PersonasPass)->Apply(sizes);

}  // namespace
}  // namespace corvane::senses
