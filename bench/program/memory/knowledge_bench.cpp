// The knowledge of one prompt with the 70 built-in entries and the built-in world-knowledge pack, and
// the pack's load.
#include <benchmark/benchmark.h>

#include "program/base/program.h"
#include "program/config/config.h"
#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/memory/knowledge_entries.h"
#include "program/memory/lore.h"
#include "program/npcs/npcstore.h"
#include "tests/support/temp_folder.h"

namespace corvane::memory {
namespace {

// One id for the person in the snapshot, the key of the stored record and the argument of the
// lookups; they must stay equal for the three to mean the same officer.
const std::string kOfficer(32, 'C');

// A program folder with the built-ins loaded, a few hundred places and an officer in Little Cuba.
struct Fixture {
  test::TempFolder folder{"knowledgebench"};
  Fixture() {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadKnowledge();
    std::vector<Place> list;
    for (int i = 0; i < 400; ++i) {
      Place p;
      // A grid of 20 by 20, 60 apart. The division by 20 must stay in integers to give the row:
      // place 105 is column 5, row 5, so it lies at (300, 300).
      p.X = (i % 20) * 60.0;
      p.Y = (i / 20) * 60.0;
      p.Region = "Vice City";
      // Rows have an even length, so the districts form alternating columns; place 105 is odd and
      // falls in Little Cuba.
      p.District = i % 2 ? "Little Cuba" : "Downtown";
      p.Name = "Place " + std::to_string(i);
      p.Category = i % 3 ? "Food & Drink" : "Shops & Other";
      list.push_back(std::move(p));
    }
    addPlaces(std::move(list));
    Snapshot s;
    s.MS = 1;
    // The player stands exactly on place 105 and the officer about 2.2 away, which puts both in
    // Little Cuba.
    s.PlayerState.X = 300;
    s.PlayerState.Y = 300;
    Ped cop;
    cop.ID = kOfficer;
    cop.X = 302;
    cop.Y = 301;
    cop.Human = true;
    s.Peds.push_back(cop);
    acceptSnapshot(s);
    {
      // The lock covers both map writes and ends with this block, before the lore list is fetched.
      std::lock_guard lock(npcs::storeMutex());
      auto npc = std::make_shared<npcs::NPC>();
      npc->Key = npc->ID = kOfficer;
      npc->Group = "COP";
      npc->Police = true;
      npc->Occupation = "police officer";
      npcs::storeMaps().records[kOfficer] = npc;
      npcs::storeMaps().ids[kOfficer] = kOfficer;
    }
    (void)loreList();
  }
};

// Built on the first call and then shared, so the set-up runs once and stays outside the timed
// loops.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void knowledgeForOnePrompt(benchmark::State& state) {
  fixture();
  const std::string text =
      "Jason says to you: \"Officer, what does a coffee cost around here? Any trouble in Vice City?\"";
  // Holds the count of the last call; a zero in the report would show that the lookup found
  // nothing.
  std::size_t texts = 0;
  for (auto _ : state) texts = knowledgeFor(kOfficer, text).size();
  state.counters["texts"] = static_cast<double>(texts);
}
BENCHMARK(knowledgeForOnePrompt)->Unit(benchmark::kMicrosecond);

// The same officer with no spoken line to go by.
void knowledgeForABiography(benchmark::State& state) {
  fixture();
  for (auto _ : state) benchmark::DoNotOptimize(knowledgeFor(kOfficer, ""));
}
BENCHMARK(knowledgeForABiography)->Unit(benchmark::kMicrosecond);

// Each pass reads the pack afresh from the built-in files, so nothing is carried over between
// passes.
void loadOfTheBuiltInPack(benchmark::State& state) {
  fixture();
  std::size_t records = 0;
  for (auto _ : state) records = readLorePack(builtinLoreFiles()).Records.size();
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(loadOfTheBuiltInPack)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::memory
