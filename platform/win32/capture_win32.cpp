// Capture of the game window's client area from the screen (GDI), overlay windows included.
#include <windows.h>

#include <mutex>

#include "platform/capture.h"
#include "platform/win32/game_window_win32.h"

namespace corvane::platform {
namespace {

// The search for the game's largest visible top-level window.
struct WindowSearch {
  std::mutex mutex;  // guards every field while one search runs
  DWORD pid = 0;
  HWND best = nullptr;
  LONG bestArea = 0;
};
WindowSearch& search() {
  static WindowSearch s;
  return s;
}

BOOL CALLBACK visit(HWND window, LPARAM) {
  auto& s = search();
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != s.pid || !IsWindowVisible(window)) return TRUE;
  RECT r{};
  if (!GetClientRect(window, &r)) return TRUE;
  LONG area = (r.right - r.left) * (r.bottom - r.top);
  if (area > s.bestArea) {
    s.best = window;
    s.bestArea = area;
  }
  return TRUE;
}

}  // namespace

HWND findGameWindow(std::int64_t gamePid) {
  auto& s = search();
  std::lock_guard lock(s.mutex);
  s.pid = static_cast<DWORD>(gamePid);
  s.best = nullptr;
  s.bestArea = 0;
  EnumWindows(visit, 0);
  return s.best;
}

void setCaptureFile(std::filesystem::path) {}

Result<Image> captureGame(std::int64_t gamePid, std::uintptr_t overlay) {
  if (gamePid == 0) return fail("game process unknown");
  HWND game = findGameWindow(gamePid);
  if (!game) return fail("game window not found");
  if (IsIconic(game)) return fail("game window is minimised");
  HWND front = GetForegroundWindow();
  if (front != game && front != reinterpret_cast<HWND>(overlay)) return fail("the game isn't the window in front");
  RECT client{};
  GetClientRect(game, &client);
  int width = client.right - client.left, height = client.bottom - client.top;
  if (width < 64 || height < 64) return fail("game window too small");
  POINT origin{0, 0};
  ClientToScreen(game, &origin);

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BOOL copied = BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY | CAPTUREBLT);
  SelectObject(memory, previous);
  Image image;
  bool read = false;
  if (copied) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    image.Width = width;
    image.Height = height;
    image.RGBA.resize(static_cast<std::size_t>(width) * height * 4);
    read = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), image.RGBA.data(), &info, DIB_RGB_COLORS) != 0;
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!copied) return fail("screen copy failed");
  if (!read) return fail("reading the screen copy failed");
  for (std::size_t i = 0; i < image.RGBA.size(); i += 4) {
    std::swap(image.RGBA[i], image.RGBA[i + 2]);  // blue, green, red -> red, green, blue
    image.RGBA[i + 3] = 255;
  }
  return image;
}

}  // namespace corvane::platform
