// The HUD's costs: an idle tick (one render and one hash every 250 ms, nothing sent), a busy text-box
// frame (open text box, a long typed line, ten people in the pick row, three subtitles), and the
// overlay's software render of that frame at 1080p and at 4K (the overlay redraws at most every 33 ms).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "platform/overlay.h"
#include "program/base/jsonfields.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/ui/hud_loop.h"
#include "program/ui/install.h"
#include "program/ui/overlay.h"
#include "program/ui/overlay_draw.h"
#include "program/ui/pages.h"
#include "program/ui/subtitles.h"
#include "tests/support/temp_folder.h"

namespace corvane::ui {
namespace {

struct HudSetup {
  HudSetup() {
    Program::current().setFolder(folder.path());
    loadConfig(folder.path());
    install(Program::current());
  }
  test::TempFolder folder{"ui-bench"};
};

void setUp() { static HudSetup once; }

std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'C') + digits;
}

// Ten people around the player, the first three on screen and close.
void publishPeople() {
  std::string peds;
  for (int i = 1; i <= 10; ++i) {
    if (!peds.empty()) peds += ",";
    peds += fmt::format(R"({{"id":"{}","x":{},"y":2,"z":0,"human":true,"hp":150{}}})", entity(i), 1.5 * i,
                        i <= 3 ? R"(,"sx":0.5,"sy":0.4)" : "");
  }
  acceptSnapshot(parseJsonLine(
      fmt::format(R"({{"t":"snap","ms":1,"gt":1,"fg":true,"player":{{"x":0,"y":0,"z":0}},"peds":[{}]}})", peds)));
}

void clearHud() {
  closeMenu();
  std::lock_guard lock(uiState().mutex);
  uiState().subtitles.clear();
}

void makeBusy() {
  publishPeople();
  openMenu(kTextBox);
  {
    std::lock_guard lock(uiState().mutex);
    uiState().typed = U"so I said to him, *leans in* you never listen to a word I say, do you, not one single word";
  }
  showSubtitle(entity(1), "Maria",
               "*laughs* That is the funniest thing I have heard all week, honestly, you should "
               "tell it again at the bar tonight when everybody is there.",
               0);
  showSubtitle(entity(20), "Dwayne", "Keep it down over there, some of us are trying to think.", 0);
  showSubtitle("", "Narrator", "The rain starts again over the harbour.", 0x9FD8FFFF);
}

void IdleTick(benchmark::State& state) {
  setUp();
  clearHud();
  hudTick();
  for (auto _ : state) hudTick();
  state.SetLabel("render and hash of an empty HUD, nothing sent");
}
BENCHMARK(IdleTick)->Unit(benchmark::kMicrosecond);

void BusyTextBoxFrame(benchmark::State& state) {
  setUp();
  makeBusy();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string frame = render();
    bytes = frame.size();
    benchmark::DoNotOptimize(fnv1a64(frame));
  }
  state.SetLabel(fmt::format("text box, 10 chips, 3 subtitles: {} bytes", bytes));
  clearHud();
}
BENCHMARK(BusyTextBoxFrame)->Unit(benchmark::kMicrosecond);

void OverlayRenderBusyFrame(benchmark::State& state) {
  setUp();
  makeBusy();
  std::vector<OvCmd> cmds = parseFrame(render());
  clearHud();
  std::vector<AnchorEntry> anchors = {{1, 0.5, 0.42, 0.9}};
  int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  auto surface = platform::makeOverlaySurface(width, height);
  if (!surface) {
    state.SkipWithError("no surface (fonts missing?)");
    return;
  }
  for (auto _ : state) renderOverlay(*surface, cmds, anchors);
  state.SetLabel(fmt::format("{} commands at {} x {}", cmds.size(), width, height));
}
BENCHMARK(OverlayRenderBusyFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::ui
