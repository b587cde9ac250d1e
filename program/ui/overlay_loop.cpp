/*
 * Keeps the overlay window over the game's client area and redraws it when the shared frame, the
 * anchors or the area change. Each cycle checks in turn whether there is a frame, a game window
 * and a reason to show it, and returns at the first that fails. The shared lock is held only for
 * short looks at the state, not while drawing or presenting.
 */
#include "program/ui/overlay_loop.h"

#include "program/base/log.h"
#include "program/base/program.h"
#include "program/link/game_state.h"
#include "program/ui/overlay.h"
#include "program/ui/overlay_draw.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

bool sameArea(const platform::ClientArea& a, const platform::ClientArea& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

OverlayLoop::OverlayLoop(platform::OverlayWindow& window, SurfaceMaker makeSurface)
    : window_(window), makeSurface_(std::move(makeSurface)) {}

// The old surface is released before the new one is made. If making it fails, the cycle ends
// without drawing and the next one tries again.
bool OverlayLoop::ensure(int width, int height) {
  if (surface_ && surface_->width() == width && surface_->height() == height) return true;
  surface_.reset();
  surface_ = makeSurface_(width, height);
  return surface_ != nullptr;
}

void OverlayLoop::cycle() {
  // Comes before every return, so the window's messages are handled even while nothing is drawn.
  window_.pump();
  OverlayShared& shared = overlayShared();
  {
    std::lock_guard lock(shared.mutex);
    if (!shared.haveFrame) return;
  }
  std::int64_t pid = Program::current().gamePid();
  if (pid == 0) return;
  SteadyTime now = clock().steadyNow();
  // Searches in each cycle while no window is known, then about every two seconds, so that a
  // replaced window is noticed.
  if (game_ == 0 || now - lastSearch_ > 2s) {
    game_ = window_.findGameWindow(pid);
    lastSearch_ = now;
  }
  std::uintptr_t front = window_.foreground();
  bool wanted = game_ != 0 && (front == game_ || front == window_.handle()) && gameState() != kPaused;
  {
    std::lock_guard lock(shared.mutex);
    if (!shared.cmds->empty()) {
      lastNonEmpty_ = now;
      everNonEmpty_ = true;
    } else {
      // An empty frame leaves the last picture up for half a second.
      wanted = wanted && everNonEmpty_ && now - lastNonEmpty_ <= 500ms;
    }
  }
  if (!wanted || window_.minimised(game_)) {
    // Hides only once per showing.
    if (shown_) {
      window_.hide();
      std::lock_guard lock(shared.mutex);
      shared.dirty = true;
    }
    shown_ = false;
    return;
  }
  platform::ClientArea area;
  if (!window_.clientArea(game_, area) || area.width < 64 || area.height < 64) return;
  if (!ensure(area.width, area.height)) return;
  bool moved = !sameArea(area, lastArea_);
  // Limits redraws to one per 33 ms unless the area moved. Returning before the dirty flag is read
  // keeps the change pending for a later cycle.
  if (shown_ && !moved && now - lastDraw_ < 33ms) return;
  OvCmds cmds;
  OvAnchors anchors;
  bool redraw = false;
  {
    std::lock_guard lock(shared.mutex);
    redraw = shared.dirty || moved || !shown_;
    cmds = shared.cmds;
    anchors = shared.anchors;
    // Cleared under the same lock that took the lists, so a frame arriving during the drawing sets
    // it again and isn't lost.
    shared.dirty = false;
  }
  if (!redraw) return;
  renderOverlay(*surface_, *cmds, *anchors);
  window_.present(*surface_, area);
  // Shown only after presenting, so the window doesn't appear with an old picture.
  if (!shown_) window_.showOnTop();
  shown_ = true;
  ++draws_;
  lastDraw_ = now;
  lastArea_ = area;
}

void runOverlay(std::stop_token stop) {
  auto window = platform::createOverlayWindow();
  if (!window) {
    logLine("overlay: couldn't create the window");
    return;
  }
  overlayShared().window.store(window->handle());
  // The loop keeps a reference to the window, which is declared first and so destroyed last.
  OverlayLoop loop(*window);
  while (!stop.stop_requested()) {
    loop.cycle();
    if (!clock().sleepFor(16ms, stop)) break;
  }
}

}  // namespace corvane::ui
