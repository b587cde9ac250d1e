#include "program/ui/install.h"

#include "program/ai/scene.h"
#include "program/base/startup.h"
#include "program/config/config.h"
#include "program/dialogue/points.h"
#include "program/events/points.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/speech/points.h"
#include "program/ui/hud_loop.h"
#include "program/ui/overlay.h"
#include "program/ui/overlay_loop.h"
#include "program/ui/pages.h"
#include "program/ui/state.h"
#include "program/ui/subtitles.h"
#include "program/web/install.h"
#include "program/web/server.h"

namespace corvane::ui {
namespace {

// The points of the lower areas that the subtitles, the HUD's wake-up and the menu state answer.
void fillPoints() {
  auto& dialogue = dialogue::dialoguePoints();
  dialogue.playerSubtitle.set(
      [](const std::string& name, const std::string& text) { showSubtitleV("", name, text, 0, ""); });
  dialogue.overheadSubtitle.set(
      [](const std::string& id, const std::string& name, const std::string& text, std::uint32_t colour) {
        showSubtitleV(id, name, text, colour, "");
      });
  auto& speech = speech::speechPoints();
  speech.showSubtitle.set([](const std::string& id, const std::string& name, const std::string& text,
                             std::uint32_t colour, const std::string& kind) { showSubtitleV(id, name, text, colour, kind); });
  speech.subtitleUntil.set([](std::chrono::milliseconds atLeast) { subtitleUntil(atLeast); });
  events::eventPoints().showSubtitle.set(
      [](const std::string& name, const std::string& text) { showSubtitleV("", name, text, 0, ""); });
  configPoints().wakeUI.set([] { uiDirty(); });
  web::webPoints().dashboardWake.set([] { uiDirty(); });
  auto& scene = ai::scenePoints();
  scene.overlayWindow.set([] { return overlayWindow(); });
  scene.menuOpen.set([] {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    return state.menuOpen;
  });
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("ui")) return;
  // The area's parts, made now so that the program lists their points before anything calls them.
  (void)uiPoints();
  (void)uiState();
  web::install(program);

  fillPoints();
  registerTask(TaskSlot::RunOverlay, "runOverlay", [](std::stop_token stop) { runOverlay(stop); });
  registerTask(TaskSlot::RunUI, "runUI", [](std::stop_token stop) { runUI(stop); });
  onMessage<KeyMsg>("uiKey", [](const KeyMsg& m, const std::string&) {
    onKeyMessage(m.VK, m.Down, m.Shift, m.Ctrl, m.Alt, m.Ch);
  });
  onMessage<AnchMsg>("overlaySetAnchors", [](const AnchMsg& m, const std::string&) { overlaySetAnchors(m.A); });
  onHello(HelloStep::UiResend, "uiResend", [](const HelloMsg&) { uiResend(); });
  program.keep(snapshotPoints().observers.connect(
      [](const SnapshotPtr&, const SnapshotPtr& current) { uiOnSnapshot(current.get()); },
      SnapshotObserver::UiOnSnapshot));
}

}  // namespace corvane::ui
