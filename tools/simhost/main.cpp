// simhost: the simulated game host. Loads the plug-in library, runs its frames at a set rate and, when
// given, a scenario file first.
//   simhost --plugin <game>/plugins/Corvane.so [--fps 60] [--frames N] [--scenario file] [--fast] [--watch]
// --watch prints "[game] person N starts talking" / "stops talking" and "[game] person N stands still" as
// the game's people change, "[game] person N makes a face" for a facial clip, "moves the jaw" / "rests the
// jaw" as its jaw bone leaves and regains the rest pose (every person has a small face skeleton in the
// game's memory), and
// "[game] the player's car: lights on, windows down" as the player's car changes. The game has its image
// (found by the plug-in among the loaded modules) and an outside mod bus; the texts the plug-in shows in
// the game's own HUD are printed as "[game] help text ...", "[game] subtitle ...".
// --hud-log FILE appends every new HUD draw list the plug-in holds to FILE, each after a line "== HUD N"
// (N its sequence number), so a check outside sees lines that were on screen only for a while.
// A failed scenario step is printed as "simhost: line N: ..." when it fails, and the scenario's end as
// "[scenario over] ..." with how many steps held; --frames N then closes the game N frames later.
#include <CLI/CLI.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <map>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "tools/simhost/game_process.h"
#include "tools/simhost/mod_bus.h"
#include "tools/simhost/scenario.h"
#include "tools/simhost/script_host.h"
#include "tools/simhost/sim_host.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onStop(int) {
  stopRequested = 1;
  corvane::simhost::scenarioStopped = 1;
}
}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"simhost: runs the Corvane plug-in in a simulated game"};
  std::string plugin;
  std::string scenario;
  int fps = 60;
  long long frames = 0;
  bool fast = false;
  bool watch = false;
  std::string hudLog;
  app.add_option("--plugin", plugin, "the plug-in library (in the game's plug-ins folder)")->required();
  app.add_option("--fps", fps, "frames per second")->check(CLI::Range(1, 1000));
  app.add_option("--frames", frames, "frames to run after the scenario (0: until stopped)");
  app.add_option("--scenario", scenario, "a scenario file to run first");
  app.add_flag("--fast", fast, "run frames back to back; the simulated clock still moves by the frame time");
  app.add_flag("--watch", watch,
               "print when a person of the world starts or stops talking, and the player's car changes");
  app.add_option("--hud-log", hudLog, "a file that gets every new HUD draw list");
  CLI11_PARSE(app, argc, argv);

  std::signal(SIGINT, onStop);
  std::signal(SIGTERM, onStop);

  corvane::simhost::SimHost host;
  corvane::simhost::GameProcess game;
  corvane::simhost::ModBus bus;
  host.setEnvironmentBlock(game.environmentBlock());
  auto frameMs = static_cast<std::uint64_t>(1000 / fps);
  host.setFrameMs(frameMs);
  std::string error;
  if (!host.load(plugin, error)) {
    std::fprintf(stderr, "simhost: can't load %s: %s\n", plugin.c_str(), error.c_str());
    return 1;
  }
  // Echo the host log as it grows.
  std::size_t shown = 0;
  auto showLog = [&] {
    auto lines = host.logLines();
    for (; shown < lines.size(); ++shown) std::printf("[host] %s\n", lines[shown].c_str());
    std::fflush(stdout);
  };
  std::int32_t status = host.init();
  showLog();
  if (status != 0) {
    std::fprintf(stderr, "simhost: vise_plugin_init answered %d\n", status);
    return 1;
  }
  // Every frame, in the scenario's timeline too: a draw list lives only until the next one.
  std::ofstream hudOut;
  std::uint32_t hudSeen = 0;
  if (!hudLog.empty()) {
    hudOut.open(hudLog, std::ios::binary | std::ios::app);
    if (!hudOut) {
      std::fprintf(stderr, "simhost: can't write %s\n", hudLog.c_str());
      return 1;
    }
    host.addFrameStep([&](std::uint64_t) {
      std::uint32_t sequence = host.drawListSequence();
      if (sequence == hudSeen) return;
      hudSeen = sequence;
      hudOut << "== HUD " << sequence << "\n" << host.drawList();
      hudOut.flush();
    });
  }
  // The game's script host runs the scripts the plug-in wrote into the scripts folder beside plugins.
  std::unique_ptr<corvane::simhost::ScriptHost> scriptHost;
  std::size_t scriptEventsShown = 0;
  std::filesystem::path scriptsFolder = std::filesystem::absolute(plugin).parent_path().parent_path() / "scripts";
  if (std::filesystem::exists(scriptsFolder / "corvane_ui.luau")) {
    scriptHost = std::make_unique<corvane::simhost::ScriptHost>(scriptsFolder, host.world());
    for (const char* file : {"corvane_ui.luau", "corvane_apps.luau"})
      if (std::filesystem::exists(scriptsFolder / file) && !scriptHost->load(file))
        std::fprintf(stderr, "simhost: %s didn't run: %s\n", file, scriptHost->lastError().c_str());
    host.addFrameStep([&](std::uint64_t ms) {
      scriptHost->tick(ms);
      scriptHost->hudFrame();
    });
  }
  auto showScripts = [&] {
    if (!scriptHost) return;
    const auto& events = scriptHost->events();
    for (; scriptEventsShown < events.size(); ++scriptEventsShown)
      std::printf("[game ui] %s\n", events[scriptEventsShown].c_str());
    std::fflush(stdout);
  };
  // Who was talking at the last frame, by place in the world's people list.
  std::vector<bool> talking;
  auto showTalking = [&] {
    auto& people = host.world().people;
    talking.resize(people.size(), false);
    for (std::size_t i = 0; i < people.size(); ++i) {
      if (people[i].talking == talking[i]) continue;
      talking[i] = people[i].talking;
      std::printf("[game] person %zu %s talking\n", i + 1, talking[i] ? "starts" : "stops");
      std::fflush(stdout);
    }
  };
  // Who stood still at the last frame (a task that holds a person on the spot), by place in the list.
  std::vector<bool> standing;
  auto showStanding = [&] {
    auto& people = host.world().people;
    standing.resize(people.size(), false);
    for (std::size_t i = 0; i < people.size(); ++i) {
      bool now = people[i].task == corvane::simhost::Person::Task::Stand;
      if (now == standing[i]) continue;
      standing[i] = now;
      if (now) std::printf("[game] person %zu stands still\n", i + 1);
      std::fflush(stdout);
    }
  };
  // What the game's own HUD showed since the last frame.
  std::size_t helpShown = 0, titledShown = 0, subtitlesShown = 0;
  auto showHud = [&] {
    corvane::simhost::GameImage& image = game.image();
    for (; helpShown < image.helpTexts.size(); ++helpShown)
      std::printf("[game] help text (%.0f s): %s\n", image.helpTexts[helpShown].seconds,
                  image.helpTexts[helpShown].text.c_str());
    for (; titledShown < image.titled.size(); ++titledShown)
      std::printf("[game] message \"%s\": %s\n", image.titled[titledShown].title.c_str(),
                  image.titled[titledShown].body.c_str());
    for (; subtitlesShown < image.subtitles.size(); ++subtitlesShown)
      std::printf("[game] subtitle: %s\n", image.subtitles[subtitlesShown].text.c_str());
    std::fflush(stdout);
  };
  // Every person gets a face skeleton in the game's memory; the jaw as it was made is its rest.
  std::map<std::pair<std::uint64_t, std::uint64_t>, corvane::simhost::Bone> jawRest;
  std::map<std::pair<std::uint64_t, std::uint64_t>, bool> jawMoving;
  std::vector<std::uint32_t> faces;
  auto giveFaces = [&] {
    for (const auto& p : host.world().people) {
      auto key = std::make_pair(p.id.first, p.id.second);
      if (jawRest.count(key)) continue;
      game.image().setSkeleton(p.id, corvane::simhost::standardFace());
      jawRest[key] = *game.image().localBone(p.id, corvane::simhost::kStandardJaw);
    }
  };
  auto showFaces = [&] {
    auto& people = host.world().people;
    faces.resize(people.size(), 0);
    for (std::size_t i = 0; i < people.size(); ++i) {
      if (people[i].faceClip != faces[i]) {
        faces[i] = people[i].faceClip;
        std::printf("[game] person %zu makes a face\n", i + 1);
      }
      auto key = std::make_pair(people[i].id.first, people[i].id.second);
      const corvane::simhost::Bone* jaw = game.image().localBone(people[i].id, corvane::simhost::kStandardJaw);
      if (!jaw || !jawRest.count(key)) continue;
      bool moving = std::memcmp(jaw, &jawRest[key], sizeof *jaw) != 0;
      if (moving == jawMoving[key]) continue;
      jawMoving[key] = moving;
      std::printf("[game] person %zu %s the jaw\n", i + 1, moving ? "moves" : "rests");
    }
    std::fflush(stdout);
  };
  // The lights and windows of the player's car at the last frame.
  std::string car;
  auto showCar = [&] {
    auto& w = host.world();
    const corvane::simhost::Vehicle* v = w.findVehicle(w.player.vehicle);
    std::string now;
    if (v) {
      bool down = v->windowDown[0] || v->windowDown[1] || v->windowDown[2] || v->windowDown[3];
      now = std::string(v->lights == 2   ? "lights on"
                        : v->lights == 1 ? "lights off"
                                         : "lights auto") +
            (down ? ", windows down" : ", windows up");
    }
    if (now == car) return;
    car = now;
    if (!now.empty()) std::printf("[game] the player's car: %s\n", now.c_str());
    std::fflush(stdout);
  };
  // What the game shows and does is printed every frame, while a scenario's timeline runs too.
  host.addFrameStep([&](std::uint64_t) {
    giveFaces();
    showLog();
    showHud();
    showScripts();
    if (watch) {
      showTalking();
      showFaces();
      showStanding();
      showCar();
    }
  });
  int exitCode = 0;
  if (!scenario.empty()) {
    std::ifstream in(scenario);
    if (!in) {
      std::fprintf(stderr, "simhost: can't read %s\n", scenario.c_str());
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto result = corvane::simhost::runScenario(host, text.str(), scriptHost.get());
    showLog();
    // Each failed step was printed as it failed; the last line says how the whole went.
    std::string lines;
    for (const auto& e : result.errors) lines += (lines.empty() ? "" : ", ") + e.substr(0, e.find(':'));
    if (corvane::simhost::scenarioStopped)
      std::printf("[scenario over] stopped after %d steps, %zu of them failed\n", result.steps, result.errors.size());
    else if (result.ok) std::printf("[scenario over] all %d steps held\n", result.steps);
    else
      std::printf("[scenario over] %zu of %d steps failed (%s)\n", result.errors.size(), result.steps, lines.c_str());
    std::fflush(stdout);
    if (!result.ok) exitCode = 2;
  }
  auto next = std::chrono::steady_clock::now();
  for (long long i = 0; !stopRequested && (frames == 0 || i < frames); ++i) {
    giveFaces();
    host.runFrame();
    host.clearCalls();  // nobody reads the call records here; a long session would pile up thousands a second
    if (!fast) {
      next += std::chrono::milliseconds(frameMs);
      std::this_thread::sleep_until(next);
    }
  }
  host.shutdown();
  showLog();
  // What the player said into the microphone belongs to this game session only.
  std::error_code ec;
  std::filesystem::remove(corvane::simhost::microphoneClip(), ec);
  return exitCode;
}
