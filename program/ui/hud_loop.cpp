/*
 * Builds the HUD as text and hands it on when its hash differs from the last one. runUI sets the
 * pace, hudTick does one pass, and render draws with the UiState mutex held, in a fixed order of
 * layers. Other tasks influence the loop through shared state: uiDirty puts a kick into the
 * HudWake queue, and uiResend first zeroes lastFrameHash so that the next frame counts as changed.
 */
#include "program/ui/hud_loop.h"

#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/link_server.h"
#include "program/link/snapshot.h"
#include "program/ui/frame.h"
#include "program/ui/game_apps.h"
#include "program/ui/native_ui.h"
#include "program/ui/notices.h"
#include "program/ui/overlay.h"
#include "program/ui/phone.h"
#include "program/ui/subtitles.h"
#include "program/ui/text_box.h"
#include "program/vehicles/carmenu.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

constexpr Duration kTick = 250ms;

// Queues the frame for the plug-in without waiting; false when the full queue dropped any line of it.
bool sendFrame(std::string_view text) {
  // A line that finds no room does not stop the ones after it, so END is still tried and the
  // result reports the loss.
  bool whole = queueCommandLine(commandLine(cmd::frame()));
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The call stands left of && so that it still runs once whole is false; the other way round,
    // one dropped line would skip all later ones.
    if (!line.empty()) whole = queueCommandLine(std::string(line)) && whole;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return queueCommandLine(commandLine(cmd::end())) && whole;
}

// The car menu draws into the frame through the two operations it uses.
class FrameCanvas final : public vehicles::MenuCanvas {
 public:
  explicit FrameCanvas(Frame& frame) : frame_(frame) {}
  void rect(double x, double y, double w, double h, std::uint32_t colour) override { frame_.rect(x, y, w, h, colour); }
  void text(std::uint32_t colour, std::string_view text, double x, double y, double size) override {
    frame_.text(colour, 0, text, x, y, size);
  }

 private:
  Frame& frame_;
};

}  // namespace

UiState& uiState() { return part<UiState>(); }
KeyState& keyState() { return part<KeyState>(); }
HudWake& hudWake() { return part<HudWake>(); }

// Takes no lock itself, so the caller holds state.mutex, as render does; an empty stack gives page
// 0.
Page cur(const UiState& state) { return state.pageStack.empty() ? 0 : state.pageStack.back(); }
bool isPhonePage(Page page) { return page == kContacts || page == kThread || page == kGroupEdit || page == kAddNumber; }
bool isTypingPage(Page page) { return page == kTextBox || page == kThread || page == kGroupEdit || page == kAddNumber; }

// The push result is ignored: if the queue is full, the kicks already waiting in it wake the loop.
void uiDirty() { hudWake().kick.tryPush('k'); }

void uiResend() {
  {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    state.lastFrameHash = 0;
  }
  uiDirty();
}

std::string render() {
  ConfigRef config = C();
  SnapshotPtr world = currentWorld();
  UiState& state = uiState();
  std::unique_lock lock(state.mutex);
  Frame frame;
  SystemTime now = clock().now();
  Page top = cur(state);
  // Emptied for each frame, so nothing from an earlier one remains when no phone page is on top.
  phonePages().phoneView.clear();
  if (state.menuOpen && isPhonePage(top)) drawPhonePage(frame, now);
  if (state.menuOpen && top == kTextBox) drawTextBox(frame, lock, state, *config, world.get(), now);
  drawNotices(frame, now);
  FrameCanvas canvas(frame);
  vehicles::drawCarMenu(canvas, now);
  drawSubtitles(frame, state, *config, world.get(), now, state.menuOpen ? 0.85 : 0.9);
  lock.unlock();
  hudWake().renders.fetch_add(1);
  return frame.take();
}

void hudTick() {
  syncNativeUI();
  std::string text = render();
  syncGameApps();
  std::uint64_t hash = fnv1a64(text);
  UiState& state = uiState();
  {
    std::lock_guard lock(state.mutex);
    std::uint64_t last = state.lastFrameHash;
    // Stored before the frame is sent, so a uiResend that arrives during the sending can zero it
    // again and is not overwritten afterwards.
    state.lastFrameHash = hash;
    if (last == hash) return;
  }
  // With hudInGame set the overlay gets an empty frame, while the plug-in is still sent the full
  // one.
  overlaySetFrame(hudWake().hudInGame.load() ? std::string_view{} : std::string_view(text));
  if (!sendFrame(text)) {
    // The plug-in missed part of this frame: it goes again on the next tick.
    std::lock_guard lock(state.mutex);
    if (state.lastFrameHash == hash) state.lastFrameHash = 0;
  }
}

void runUI(std::stop_token stop) {
  HudWake& wake = hudWake();
  SteadyTime next = clock().steadyNow() + kTick;
  while (!stop.stop_requested()) {
    SteadyTime now = clock().steadyNow();
    bool kicked = false;
    // A kick ends the wait early but leaves next alone: with a tick due in 250 ms and a kick after
    // 100, the regular tick still follows about 150 ms later.
    if (next > now) kicked = wake.kick.popFor(next - now, stop).has_value();
    else kicked = wake.kick.tryPop().has_value();
    if (stop.stop_requested()) return;
    if (!kicked) {
      next += kTick;
      // Ticks missed during a slow pass are dropped, not caught up: if next was 1000 and it is now
      // 1600, 1250 is already past, so next becomes 1850.
      if (next <= clock().steadyNow()) next = clock().steadyNow() + kTick;
    }
    hudTick();
  }
}

}  // namespace corvane::ui
