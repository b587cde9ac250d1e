// The fights, the hidden player and the player's activities: their three detectors on every snapshot of
// 32 people in a fight (the player sneaking, half of them after the player), the hot-words note over
// 5,000 tracked words, and the sides of a fight of 32.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/senses/activities.h"
#include "program/senses/combat.h"
#include "program/senses/install.h"
#include "program/senses/notes.h"
#include "program/senses/stealth.h"
#include "tests/support/temp_folder.h"

namespace corvane::senses {
namespace {

std::string entity(int n) { return fmt::format("{:032X}", 0xB000 + n); }

// A snapshot line of 32 people in a fight: two sides of 16 after each other, every second one after the
// player, half of them shooting.
std::string fightLine(int frame) {
  std::string peds;
  for (int i = 0; i < 32; ++i) {
    std::string target = i % 2 == 0 ? "player" : entity((i + 16) % 32);
    if (!peds.empty()) peds += ",";
    peds += fmt::format(R"({{"id":"{}","human":true,"x":{},"y":{},"hp":{},"combat":true,"shoot":{},"aimg":{},)"
                        R"("tgt":"{}","grp":{},"sees":{}}})",
                        entity(i), i % 8, i / 8, 180 - frame % 3, i % 2 == 1, i % 2 == 1, target, i < 16 ? 1 : 2,
                        i % 4 == 0);
  }
  return fmt::format(R"({{"t":"snap","ms":{},"gt":{},"fg":true,"player":{{"hp":150,"maxhp":200,"combat":true,)"
                     R"("stealth":true,"outfit":3}},"peds":[{}]}})",
                     1000 + frame * 250, 1000 + frame * 250, peds);
}

struct Fight {
  Fight() {
    install(Program::current());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    // The people become known and their fights start; from then on the records only go on.
    for (int frame = 0; frame < 3; ++frame) handleGameLine(fightLine(frame));
    before = *parseSnapshot(fightLine(3));
    after = *parseSnapshot(fightLine(4));
    for (const auto& p : before.Peds) people.insert_or_assign(std::string_view(p.ID), &p);
  }
  test::TempFolder folder{"fightsbench"};
  Snapshot before, after;
  events::PeopleById people;
};

Fight& fight() {
  static Fight f;
  return f;
}

void FightDetectors(benchmark::State& state) {
  Fight& f = fight();
  for (auto _ : state) {
    detectActivities(f.before, f.after);
    trackCombat(f.after, f.people);
    noteStealth(f.after);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FightDetectors);

// 5,000 words, a third of them used by three people, the rest by one or two.
void HotWordsNote(benchmark::State& state) {
  fight();
  static const bool filled = [] {
    for (int w = 0; w < 5000; ++w) {
      std::string word = fmt::format("word{:05}x", w);
      for (int speaker = 0; speaker <= w % 3; ++speaker) noteWordsUsed(entity(speaker), word);
    }
    return true;
  }();
  (void)filled;
  for (auto _ : state) benchmark::DoNotOptimize(hotWordsNote());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HotWordsNote);

void FightSides(benchmark::State& state) {
  Fight& f = fight();
  const std::string id = entity(5);
  for (auto _ : state) benchmark::DoNotOptimize(fightSides(f.after, id));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FightSides);

}  // namespace
}  // namespace corvane::senses
