// The Game Master's own work for one decision without the model call: 50 contact lines (the entity
// question of the companions answered at once) and the rendered prompt (target under 50 ms); and one
// text topic drawn (target under 2 µs).
#include <benchmark/benchmark.h>

#include <memory>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/phone/gm_texts.h"
#include "program/phone/install.h"
#include "program/phone/store.h"
#include "program/phone/topics.h"
#include "tests/support/temp_folder.h"

namespace corvane::phone {
namespace {

std::string entityOf(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'E') + digits;
}

// 50 contacts far from the player, every fifth a companion, each with a thread of 40 texts and notes on
// the player.
struct Fixture {
  test::TempFolder folder{"gmbench"};
  Fixture() {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    install(Program::current());
    loadChain();
    Snapshot s;
    s.MS = 1;
    for (int i = 0; i < 50; ++i) {
      Ped ped;
      ped.ID = entityOf(i);
      ped.X = 500 + i * 3.0;
      ped.Human = true;
      s.Peds.push_back(ped);
    }
    acceptSnapshot(s);
    {
      std::lock_guard lock(npcs::storeMutex());
      for (int i = 0; i < 50; ++i) {
        auto npc = std::make_shared<npcs::NPC>();
        npc->ID = entityOf(i);
        npc->CVID = fmt::format("cv-{:04d}", i + 1);
        npc->Key = "cv:" + npc->CVID;
        npc->Name = "Person " + std::to_string(i);
        npc->Following = i % 5 == 0;
        npcs::storeMaps().records[npc->Key] = npc;
        npcs::storeMaps().ids[npc->ID] = npc->Key;
      }
    }
    for (int i = 0; i < 50; ++i) {
      const std::string key = fmt::format("cv:cv-{:04d}", i + 1);
      memory::setContact(key);
      for (int n = 0; n < 4; ++n)
        (void)memory::bumpRelation(key, "player", "helped with the move " + std::to_string(n), 1, 1);
    }
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    for (int t = 0; t < 50; ++t) {
      auto& list = store.data.Threads[fmt::format("cv:cv-{:04d}", t + 1)];
      for (int m = 0; m < 40; ++m) {
        PhoneMsg msg;
        msg.From = m % 2 ? "npc" : "player";
        msg.Text = "Text number " + std::to_string(m) + ": the boat show at the marina this weekend, you coming?";
        msg.Time = Time(clock().now() - std::chrono::hours(3 * (40 - m)));
        msg.Source = m % 4 == 1 ? "gamemaster" : "phone";
        list.push_back(std::move(msg));
      }
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void gmPromptOf50(benchmark::State& state) {
  fixture();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto prompt = gmPrompt(false);
    if (!prompt) state.SkipWithError(prompt.error().message.c_str());
    bytes = prompt ? prompt->size() : 0;
  }
  state.counters["prompt_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(gmPromptOf50)->Unit(benchmark::kMillisecond);

void pickOneTopic(benchmark::State& state) {
  fixture();
  npcs::NPC npc = npcs::npcSnapshot("cv:cv-0001");
  std::size_t n = 0;
  for (auto _ : state) n += pickTextTopic("group:1", npc).size();
  benchmark::DoNotOptimize(n);
}
BENCHMARK(pickOneTopic)->Unit(benchmark::kMicrosecond);

// The same draw for a person whose traits were set by hand: no seeding and no alignment, so what is left
// is the copy of the trait map and the draw itself.
void pickOneTopicTraitsByHand(benchmark::State& state) {
  fixture();
  npcs::NPC npc = npcs::npcSnapshot("cv:cv-0002");
  npc.TraitsByHand = true;
  npc.TraitVals = {{"romantic", 40}, {"talkative", 20}, {"social_media_obsessed", -30}};
  std::size_t n = 0;
  for (auto _ : state) n += pickTextTopic("dm", npc).size();
  benchmark::DoNotOptimize(n);
}
BENCHMARK(pickOneTopicTraitsByHand)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::phone
