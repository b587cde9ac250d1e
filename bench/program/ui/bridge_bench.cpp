// The game UI bridge's costs: a notice through the repeat rules (the flood case: the same notice again,
// dropped; and a notice among fifty that pass and leave as a UI line), one HUD tick of the prompt,
// Manage and blip pass with 100 people around, and copying a 4 MiB picture that is already there.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/link/messages.h"
#include "program/ui/game_ui.h"
#include "program/ui/install.h"
#include "program/ui/native_ui.h"
#include "tests/program/link/link_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::ui {
namespace {

// Drives the UI functions directly, in process, on top of one shared connection. Every benchmark
// calls linked() first; its first call sets the folder, loads the config, connects a pipe client
// and announces a ready UI. That object lives as long as the process, so a setting changed by one
// benchmark is still in force for the next.
std::string entity(int n) {
  std::string digits = std::to_string(n);
  // Pads on the left to 32 characters: entity(5) is 31 times "C" followed by "5".
  return std::string(32 - digits.size(), 'C') + digits;
}

struct Linked {
  Linked() {
    Program::current().setFolder(folder.path() / "plugins" / "Corvane");
    // The nested path does not exist yet in the fresh temporary folder, so it is made before the
    // config is loaded from it.
    std::filesystem::create_directories(Program::current().folder());
    loadConfig(Program::current().folder());
    install(Program::current());
    client.connect(link.pipe());
    client.send(R"({"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0})"
                "\n");
    client.awaitServed();
    // The hello travels through the pipe, so the link must be up before the UI lines below go
    // straight to the handler.
    test::waitUntil([] { return isConnected(); });
    handleGameLine(R"({"t":"ui_bridge","ready":true,"hint":true,"status":"ready"})");
    handleGameLine(R"({"t":"ui","labels":true,"prompt_text":true})");
  }
  test::TempFolder folder{"game-ui-bench"};
  test::LinkHarness link;
  test::RawClient client;
};
Linked& linked() {
  static Linked once;
  return once;
}

void BM_GameUiDuplicateDropped(benchmark::State& state) {
  linked();
  // This one is sent outside the loop, so that even the first timed call is a repeat.
  gameUI("card", "Ride", "Your ride is waiting at the pier", {}, 6, "");
  for (auto _ : state) gameUI("card", "Ride", "Your ride is waiting at the pier", {}, 6, "");
}
BENCHMARK(BM_GameUiDuplicateDropped);

void BM_GameUiAmongFifty(benchmark::State& state) {
  linked();
  std::vector<std::string> texts;
  for (int i = 0; i < 50; ++i) texts.push_back(fmt::format("Person {} sent you a message about plan {}", i, i * 7));
  std::size_t i = 0;
  for (auto _ : state) gameUI("card", "Phone", texts[i++ % texts.size()], {}, 6, "");
}
BENCHMARK(BM_GameUiAmongFifty);

void BM_SyncNativeUI100People(benchmark::State& state) {
  linked();
  std::string peds;
  for (int i = 1; i <= 100; ++i) {
    if (!peds.empty()) peds += ",";
    // Rows of ten, 3 apart: person 1 stands at (-12, 1.5), person 10 at (-15, 4.5). Multiples of
    // 17 make five followers.
    peds += fmt::format(R"({{"id":"{}","x":{},"y":{},"z":0,"human":true,"hp":150,"follower":{}}})", entity(i),
                        (i % 10) * 3.0 - 15, (i / 10) * 3.0 + 1.5, i % 17 == 0);
  }
  handleGameLine(fmt::format(R"({{"t":"snap","gt":5,"fg":true,"player":{{"x":0,"y":0,"z":0,"aim":"{}"}},"peds":[{}]}})",
                             entity(5), peds));
  updateConfig([](Config& c) { c.NPCManage = true; });
  for (auto _ : state) syncNativeUI();
}
BENCHMARK(BM_SyncNativeUI100People);

void BM_GuiPicture4MiB(benchmark::State& state) {
  Linked& l = linked();
  std::filesystem::path picture = l.folder.path() / "big photo.png";
  {
    // The inner scope closes the file, so all 4 MiB are written before guiPicture reads it.
    std::ofstream out(picture, std::ios::binary);
    std::string bytes(4 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    out << bytes;
  }
  // The untimed first call leaves the loop with a picture that was already handled.
  guiPicture(picture.string());
  for (auto _ : state) benchmark::DoNotOptimize(guiPicture(picture.string()));
}
BENCHMARK(BM_GuiPicture4MiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::ui
