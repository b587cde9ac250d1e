// The game voices' share of a frame in the plug-in's static twin against the simulated game: the lip
// sync of four speakers whose jaws each carry 24 bones below them (through the face-rig functions of the
// simulated image and the bone memory), the two stop passes and the speech sampling over 32 people
// around the player. The natives of the last two are answered by the simulated host, whose share is in
// the figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "platform/fault_guard.h"
#include "platform/process_memory.h"
#include "plugin/game/game_voices.h"
#include "plugin/game/lip_sync.h"
#include "plugin/host/frame.h"
#include "plugin/world/game_memory.h"
#include "tests/plugin/support/static_plugin.h"
#include "tools/simhost/game_process.h"

namespace {

using corvane::link::EntityId;
namespace simhost = corvane::simhost;

std::string idText(const EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}

// 24 bones in chains of up to six below the jaw (entry 24), the head (25) and the root (26) above it.
simhost::SkeletonSpec face() {
  simhost::SkeletonSpec s;
  for (int n = 0; n < 27; ++n) {
    s.boneIds.push_back(n == 24 ? 0x67C5ECAu : 0x2000u + static_cast<std::uint32_t>(n));
    s.parents.push_back(n < 24 ? (n % 6 == 5 ? 24 : n + 1) : n < 26 ? n + 1 : -1);
    simhost::Bone b;
    b.rotation[0] = std::sin(0.05f * static_cast<float>(n));
    b.rotation[3] = std::cos(0.05f * static_cast<float>(n));
    b.position[1] = 0.01f;
    b.position[2] = 0.02f;
    s.locals.push_back(b);
  }
  return s;
}

struct Game {
  simhost::GameProcess process;
  corvane::test::StaticPlugin plugin;
  Game() {
    corvane::platform::installFaultGuard();
    corvane::platform::processSimulation()->setEnvironmentBlock(process.environmentBlock());
    corvane::plugin::world::forgetGameMemory();
    corvane::plugin::game::forgetLipSync();
    auto& world = plugin.world();
    world.people.clear();
    for (int i = 0; i < 32; ++i)
      world.addPerson({100.0f + static_cast<float>(i % 8) * 2.0f, 202.0f + static_cast<float>(i / 8) * 2.0f, 30.0f});
    plugin.samplePeople();
  }
  ~Game() {
    corvane::plugin::game::forgetLipSync();
    corvane::plugin::world::forgetGameMemory();
    corvane::platform::processSimulation()->setEnvironmentBlock(0);
    corvane::platform::removeFaultGuard();
  }
};

void lipSyncFrame(benchmark::State& state) {
  Game g;
  for (int i = 0; i < 4; ++i) {
    const EntityId& id = g.plugin.world().people[static_cast<std::size_t>(i)].id;
    g.process.image().setSkeleton(id, face());
    g.plugin.command("JAW\t" + idText(id) + "\t1000\t" + std::string(1600, 'f'));
  }
  corvane::plugin::game::runLipSync();
  for (auto _ : state) {
    corvane::plugin::driverState().frameStart = simhost::SimHost::now();
    corvane::plugin::game::runLipSync();
  }
  int linked = 0;
  for (int i = 0; i < 4; ++i)
    linked += corvane::plugin::game::jawTracks()[i].active ? corvane::plugin::game::jawTracks()[i].linkedCount : 0;
  state.counters["linked_bones"] = linked;
}
BENCHMARK(lipSyncFrame);

// Everybody muted: the slow-frame pass and the end-of-frame pass stop all 32.
void stopPasses(benchmark::State& state) {
  Game g;
  g.plugin.command("MUTE\t1\t0\tall");
  for (auto _ : state) {
    corvane::plugin::game::stopMutedPeople();
    corvane::plugin::game::applyMuteList(true);
  }
  state.counters["people"] = 32;
}
BENCHMARK(stopPasses);

void speechSampling(benchmark::State& state) {
  Game g;
  for (auto& person : g.plugin.world().people) person.speakingUntil = ~0ull;
  corvane::plugin::game::resetSpeechReports();
  for (auto _ : state) corvane::plugin::game::sampleAllSpeech();
  state.counters["people"] = 32;
}
BENCHMARK(speechSampling);

}  // namespace
