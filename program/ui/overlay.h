#pragma once
// The overlay window's inputs: the draw list parsed into commands, the anchor report of the plug-in,
// and the state the overlay task shares with the tasks that feed it. The HUD loop hands in every changed
// frame (an empty one while the game's own UI draws the HUD); the pipe's line consumer hands in the
// plug-in's "anch" reports.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ui {

// One parsed draw-list line.
struct OvCmd {
  char t = 0;  // R, T, A or I
  double x = 0, y = 0, w = 0, h = 0;
  std::uint32_t rgba = 0;  // RRGGBBAA; for I the alpha in the low byte and the upper 24 bits all ones
  int align = 0;           // T: 0 left, 1 centre, 2 right; anything else left
  std::string text;        // T and A: the text; I: the path
  int anchor = 0;          // A: the index of its key among the frame's distinct keys, by first use
  double up = 0;           // A: applied by the plug-in when it projects the person; unused here
  double dy = 0;           // A: offset from the anchor point, fraction of the height
  double size = 0;         // T and A: letter height, fraction of the height
};

// One entry of an anchor report: [visible, x, y, fade].
struct AnchorEntry {
  double visible = 0, x = 0, y = 0, fade = 0;
};

using OvCmds = std::shared_ptr<const std::vector<OvCmd>>;
using OvAnchors = std::shared_ptr<const std::vector<AnchorEntry>>;

// The draw list as the overlay reads it: malformed lines skipped, numbers that do not parse as 0.
std::vector<OvCmd> parseFrame(std::string_view text);

// What the overlay task shares with its feeders (a part of the program). The lists are replaced whole
// and never changed in place, so the task draws from the lists it took without holding the lock.
struct OverlayShared {
  std::mutex mutex;  // ovLock: guards cmds, anchors, dirty and haveFrame
  OvCmds cmds = std::make_shared<const std::vector<OvCmd>>();
  OvAnchors anchors = std::make_shared<const std::vector<AnchorEntry>>();
  bool dirty = true;
  bool haveFrame = false;
  std::atomic<std::uintptr_t> window{0};  // the overlay window's handle once it exists
};
OverlayShared& overlayShared();

// Replaces the commands with the frame's and asks for a redraw. The HUD loop; never fails.
void overlaySetFrame(std::string_view text);
// Replaces the anchor report (entries short of four numbers read the rest as 0). The line consumer.
void overlaySetAnchors(const std::vector<std::vector<double>>& report);
// The overlay window's handle, 0 until it exists. Any task.
std::uintptr_t overlayWindow();

}  // namespace corvane::ui
