// The overlay on Windows: two DIB sections (the picture and the glyph mask), GDI fonts drawing white on
// black into the mask, and a layered, click-through, never-activated topmost window that shows the
// picture with per-pixel alpha.
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/overlay.h"
#include "platform/win32/game_window_win32.h"

namespace corvane::platform {
namespace {

// A memory DC with a 32-bit DIB selected into it. pixels points into the DIB's own memory, so GDI
// drawing and direct pixel writes reach the same image.
struct Bitmap {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  std::uint32_t* pixels = nullptr;
};

// Returns either a complete Bitmap or an empty one: a partial failure frees what was made, so
// callers need to test only pixels.
Bitmap newDIB(int width, int height) {
  Bitmap out;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows run from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (bitmap && bits) {
    SelectObject(dc, bitmap);
    out = {dc, bitmap, static_cast<std::uint32_t*>(bits)};
  } else {
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
  ReleaseDC(nullptr, screen);
  return out;
}

// The DC goes first, because GDI does not delete a bitmap that is still selected into one.
void freeBitmap(Bitmap& b) {
  if (b.dc) DeleteDC(b.dc);
  if (b.bitmap) DeleteObject(b.bitmap);
  b = {};
}

// Holds the picture (main_) and the glyph mask (mask_b_) at the same size. drawText touches only
// the mask and present() shows only main_, so text appears once mask pixels have been blended into
// the picture through the inherited pixels_ and mask_.
class GdiSurface final : public OverlaySurface {
 public:
  GdiSurface(int width, int height) {
    main_ = newDIB(width, height);
    mask_b_ = newDIB(width, height);
    // pixels_ is set only when both bitmaps exist; ok() relies on that, and the destructor still
    // frees a lone bitmap.
    if (!main_.pixels || !mask_b_.pixels) return;
    width_ = width;
    height_ = height;
    pixels_ = main_.pixels;
    mask_ = mask_b_.pixels;
    SetBkMode(mask_b_.dc, TRANSPARENT);
    SetTextColor(mask_b_.dc, RGB(255, 255, 255));
  }
  ~GdiSurface() override {
    freeBitmap(main_);
    freeBitmap(mask_b_);
    // Fonts go after the DCs, since one of them may still be selected into the mask DC.
    for (auto* cache : {&fonts_, &emojiFonts_, &italicFonts_})
      for (auto& [px, font] : *cache) DeleteObject(font);
  }
  bool ok() const { return pixels_ != nullptr; }
  HDC mainDC() const { return main_.dc; }

  // Uses the same DC and cached font as drawText, so the extent matches what is drawn for the same
  // px and face.
  TextExtent measure(std::u16string_view text, int px, OverlayFace face) override {
    SelectObject(mask_b_.dc, font(px, face));
    SIZE size{};
    GetTextExtentPoint32W(mask_b_.dc, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()), &size);
    return {static_cast<int>(size.cx), static_cast<int>(size.cy)};
  }

  void drawText(std::u16string_view text, int px, OverlayFace face, int x, int y) override {
    SelectObject(mask_b_.dc, font(px, face));
    TextOutW(mask_b_.dc, x, y, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()));
    // GDI may batch drawing calls; the flush completes them before mask pixels are read directly
    // from memory.
    GdiFlush();
  }

 private:
  // Creates a font once per face and size and keeps it until the surface is destroyed. Sizes are
  // raised to 6 before the lookup, so px 3 and px 6 share one entry.
  HFONT font(int px, OverlayFace face) {
    px = std::max(px, 6);
    auto& cache = face == OverlayFace::Emoji ? emojiFonts_ : face == OverlayFace::Italic ? italicFonts_ : fonts_;
    auto it = cache.find(px);
    if (it != cache.end()) return it->second;
    const wchar_t* name = face == OverlayFace::Emoji ? L"Segoe UI Emoji" : L"Segoe UI Semibold";
    int weight = face == OverlayFace::Emoji ? 400 : 600;
    // A negative height asks for character height instead of cell height. Plain antialiasing,
    // unlike ClearType, keeps the three colour channels equal, so one channel is enough to read a
    // pixel's coverage.
    HFONT made = CreateFontW(-px, 0, 0, 0, weight, face == OverlayFace::Italic, 0, 0, DEFAULT_CHARSET, 0, 0,
                             ANTIALIASED_QUALITY, 0, name);
    cache.emplace(px, made);
    return made;
  }

  Bitmap main_, mask_b_;
  std::map<int, HFONT> fonts_, emojiFonts_, italicFonts_;
};

LRESULT CALLBACK overlayProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcW(window, message, w, l);
}

// Owns the window. Windows lets only the creating thread destroy a window or receive its messages,
// so pump() and the destructor belong on the thread that called createOverlayWindow.
class LayeredWindow final : public OverlayWindow {
 public:
  explicit LayeredWindow(HWND window) : window_(window) {}
  ~LayeredWindow() override { DestroyWindow(window_); }

  std::uintptr_t handle() const override { return reinterpret_cast<std::uintptr_t>(window_); }
  // Empties the queue without blocking. The null filter takes messages for every window of the
  // calling thread, not just the overlay.
  void pump() override {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  std::uintptr_t foreground() const override { return reinterpret_cast<std::uintptr_t>(GetForegroundWindow()); }
  bool minimised(std::uintptr_t window) const override { return IsIconic(reinterpret_cast<HWND>(window)); }
  // A client rectangle starts at 0,0, so the screen position has to come from ClientToScreen: an
  // 800 by 600 client area at 100,130 gives {100, 130, 800, 600}. On failure area is left
  // unchanged.
  bool clientArea(std::uintptr_t window, ClientArea& area) const override {
    RECT r{};
    if (!GetClientRect(reinterpret_cast<HWND>(window), &r)) return false;
    POINT origin{0, 0};
    if (!ClientToScreen(reinterpret_cast<HWND>(window), &origin)) return false;
    area = {origin.x, origin.y, static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)};
    return true;
  }
  std::uintptr_t findGameWindow(std::int64_t pid) const override {
    return reinterpret_cast<std::uintptr_t>(platform::findGameWindow(pid));
  }
  void hide() override { ShowWindow(window_, SW_HIDE); }
  // Neither call activates the overlay, so keyboard focus stays where it was. The flags keep the
  // position and size that present() last set.
  void showOnTop() override {
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  // Sets the window's content, position and size in one call. The cast is unchecked, so the
  // surface must come from makeOverlaySurface.
  void present(OverlaySurface& surface, const ClientArea& at) override {
    auto& gdi = static_cast<GdiSurface&>(surface);
    HDC screen = GetDC(nullptr);
    POINT destination{at.x, at.y};
    SIZE size{at.width, at.height};
    POINT source{0, 0};
    // AC_SRC_ALPHA expects colours already multiplied by alpha: half-transparent white is
    // 0x80808080, not 0x80FFFFFF. The constant 255 adds no further fading.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(window_, screen, &destination, &size, gdi.mainDC(), &source, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
  }

 private:
  HWND window_;
};

}  // namespace

std::unique_ptr<OverlaySurface> makeOverlaySurface(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto surface = std::make_unique<GdiSurface>(width, height);
  if (!surface->ok()) return nullptr;
  return surface;
}

// font() asks for installed faces by name, so the folder is ignored.
void setOverlayFontFolder(std::string_view) {}

std::unique_ptr<OverlayWindow> createOverlayWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = overlayProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"CorvaneOverlay";
  // On a repeat call this fails because the class already exists, and the window is created from
  // the earlier registration.
  RegisterClassExW(&windowClass);
  // Without WS_VISIBLE the window starts hidden; 16 by 16 lasts only until present() sets the real
  // size.
  HWND window =
      CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
                      L"CorvaneOverlay", L"Corvane", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, instance, nullptr);
  if (!window) return nullptr;
  return std::make_unique<LayeredWindow>(window);
}

}  // namespace corvane::platform
