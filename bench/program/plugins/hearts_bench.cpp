// The romance tick as the hub runs it while the game is played, with 1,000 and then 5,000 people on
// record: a tenth of them in couples among themselves, twenty partners of the player with a phone
// thread each, sixty people in the snapshot and a full dialogue log. The clock moves 3 s a run, so
// every call does the whole run.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>

#include "bench/program/plugins/installed_plugins.h"
#include "program/dialogue/dialogue_log.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "program/phone/store.h"
#include "program/plugins/hearts.h"
#include "program/plugins/pluginhub.h"

namespace corvane::plugins {
namespace {

std::string entityOf(int i) {
  std::string digits = std::to_string(i);
  return std::string(32 - digits.size(), 'E') + digits;
}

struct Fixture : InstalledPlugins {
  Fixture() : InstalledPlugins("hearts-bench") {
    updateConfig([](Config& c) { c.Plugins["hearts"].Enabled = true; });
    std::string peds;
    for (int i = 0; i < 60; ++i)
      peds += fmt::format(R"({}{{"id":"{}","human":true,"x":{},"y":{},"z":0}})", i ? "," : "", entityOf(i), 10 + i * 3,
                          i % 7);
    handleGameLine(
        R"({"t":"snap","ms":1000,"fg":true,"clock":{"h":12,"m":0,"dow":1,"day":5,"mon":0,"yr":2026},"player":{"id":"00000000000000000000000000000000","x":0,"y":0,"z":0},"peds":[)" +
        peds + "]}");
    for (int i = 0; i < 200; ++i)
      dialogue::addDialogue("player", entityOf(i % 20), "A line " + std::to_string(i), "bench");
  }
  // Grows the store to n people (the first 60 are the ones in the snapshot).
  void grow(int n) {
    for (; people < n; ++people) {
      auto npc = std::make_shared<npcs::NPC>();
      npc->Key = people < 60 ? entityOf(people) : "person-" + std::to_string(people);
      npc->ID = people < 60 ? entityOf(people) : "";
      npc->Name = "Person " + std::to_string(people);
      npc->Age = 30;
      {
        std::lock_guard lock(npcs::storeMutex());
        npcs::storeMaps().records[npc->Key] = npc;
        if (!npc->ID.empty()) npcs::storeMaps().ids[npc->ID] = npc->Key;
      }
      HeartsLock held;
      if (people < 20) {
        hrtSet(held.state(), npc->Key, "player", "dating", "");
        phone::PhoneMsg text;
        text.From = "player";
        text.Text = "Hi " + std::to_string(people);
        text.Time = timeNow();
        phone::appendMsg(npc->Key, text);
      } else if (people % 20 == 1) {
        hrtSet(held.state(), npc->Key, "person-" + std::to_string(people + 1), "married", "");
      }
    }
  }
  int people = 0;
};

// Made once and left for the process's end: the program then never outlives what it was made after.
Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_HeartsTick(benchmark::State& state) {
  Fixture& f = fixture();
  f.grow(static_cast<int>(state.range(0)));
  PluginPtr self = pluginByID("hearts");
  f.clock.advance(std::chrono::seconds(3));
  self->Tick(*self);  // the first run matches and saves; the runs timed are the ordinary ones
  for (auto _ : state) {
    f.clock.advance(std::chrono::seconds(3));
    self->Tick(*self);
  }
}
BENCHMARK(BM_HeartsTick)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::plugins
