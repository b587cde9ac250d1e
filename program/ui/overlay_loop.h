#pragma once
// The overlay task: one thread owns the overlay window, its messages and the drawing surface. Every
// 16 ms it decides whether the window is wanted (a frame has come, the game's window is known and in
// front, the game is not paused, the last non-empty frame is at most 500 ms old, the game not
// minimised), follows the game's client area, and redraws when something changed, at most every 33 ms
// while the game window stays put.
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

#include "platform/overlay.h"
#include "program/base/clock.h"

namespace corvane::ui {

class OverlayLoop {
 public:
  using SurfaceMaker = std::function<std::unique_ptr<platform::OverlaySurface>(int width, int height)>;
  explicit OverlayLoop(platform::OverlayWindow& window, SurfaceMaker makeSurface = platform::makeOverlaySurface);

  // One pass: pump the messages, then decide, follow and draw (the caller sleeps between passes).
  void cycle();

  bool shown() const { return shown_; }
  // Draws handed to the window since start.
  int draws() const { return draws_; }
  platform::OverlaySurface* surface() const { return surface_.get(); }

 private:
  bool ensure(int width, int height);

  platform::OverlayWindow& window_;
  SurfaceMaker makeSurface_;
  std::unique_ptr<platform::OverlaySurface> surface_;
  std::uintptr_t game_ = 0;
  SteadyTime lastSearch_{};
  SteadyTime lastNonEmpty_{};
  bool everNonEmpty_ = false;
  bool shown_ = false;
  SteadyTime lastDraw_{};
  platform::ClientArea lastArea_{};
  int draws_ = 0;
};

// The overlay task, started once at program start: creates the window (logging "overlay: couldn't
// create the window" and ending when there is none) and runs the passes 16 ms apart until stop.
void runOverlay(std::stop_token stop);

}  // namespace corvane::ui
