#pragma once
// What the overlay window over the game needs of the system: a drawing surface (a main bitmap of
// premultiplied 0xAARRGGBB pixels and a mask into which the system's font engine draws glyphs, white on
// black) and the window itself (borderless, click-through, never activated, always on top, laid over the
// game window's client area). The compositing is portable and lives with the program; this layer only
// rasterises glyphs and shows the finished bitmap.
//
// Windows: DIB sections, GDI fonts ("Segoe UI Semibold", "Segoe UI Emoji") and a layered window.
// Elsewhere: memory bitmaps and FreeType with the DejaVu fonts; there is no window to show them in.
// Both objects belong to the thread that made them (a window's messages go to its thread).
#include <cstdint>
#include <memory>
#include <string_view>

namespace corvane::platform {

// The three faces the overlay draws with.
enum class OverlayFace { Regular, Emoji, Italic };

struct TextExtent {
  int width = 0;
  int height = 0;
};

class OverlaySurface {
 public:
  virtual ~OverlaySurface() = default;
  int width() const { return width_; }
  int height() const { return height_; }
  // width × height words, rows from the top.
  std::uint32_t* pixels() { return pixels_; }
  std::uint32_t* mask() { return mask_; }
  // The size of a run of text in the face at a letter height of px pixels (px below 6 counts as 6).
  virtual TextExtent measure(std::u16string_view text, int px, OverlayFace face) = 0;
  // Draws the run into the mask with its cell's top-left corner at (x, y): coverage in the green byte
  // (bits 8 to 15), the other bytes as the system leaves them. Pixels outside the surface are skipped.
  virtual void drawText(std::u16string_view text, int px, OverlayFace face, int x, int y) = 0;

 protected:
  int width_ = 0, height_ = 0;
  std::uint32_t* pixels_ = nullptr;
  std::uint32_t* mask_ = nullptr;
};

// A surface of that size; null when the bitmaps (or, off Windows, the fonts) cannot be had.
std::unique_ptr<OverlaySurface> makeOverlaySurface(int width, int height);

// Where the fonts come from off Windows (a folder holding DejaVuSans.ttf, DejaVuSansCondensed-Bold.ttf
// and DejaVuSansCondensed-BoldOblique.ttf); the system's DejaVu folder unless set. Before the first surface.
void setOverlayFontFolder(std::string_view folder);

// A window's client area on the screen.
struct ClientArea {
  int x = 0, y = 0;  // the screen position of the client point (0, 0)
  int width = 0, height = 0;
};

class OverlayWindow {
 public:
  virtual ~OverlayWindow() = default;
  // The window's handle (never 0).
  virtual std::uintptr_t handle() const = 0;
  // Handles every message waiting for this thread.
  virtual void pump() = 0;
  // The window in front, 0 when none.
  virtual std::uintptr_t foreground() const = 0;
  // Whether the window is minimised.
  virtual bool minimised(std::uintptr_t window) const = 0;
  // The client area of a window; false when it cannot be read.
  virtual bool clientArea(std::uintptr_t window, ClientArea& area) const = 0;
  // The largest visible top-level window of the process (0: none), as the screen capture finds it.
  virtual std::uintptr_t findGameWindow(std::int64_t pid) const = 0;
  virtual void hide() = 0;
  // Shows the window without activating it, on top of the topmost windows.
  virtual void showOnTop() = 0;
  // Hands the surface's pixels to the window with per-pixel alpha, laid at the area.
  virtual void present(OverlaySurface& surface, const ClientArea& at) = 0;
};

// Registers the class "CorvaneOverlay" and creates the hidden window; null when there is no window
// (always off Windows).
std::unique_ptr<OverlayWindow> createOverlayWindow();

}  // namespace corvane::platform
