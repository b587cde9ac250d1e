// overlay-probe window PIDFILE: a stand-in for the game, a visible top-level window ("Corvane test
// game", 800 × 600, painted in one dark blue) brought to the front; writes the process id to PIDFILE and
// runs until the window is closed (120 s at most).
// overlay-probe check: looks for the window of the class "CorvaneOverlay" and prints what it finds: its
// styles, whether it is shown, where it lies against the test game's client area, and how many pixels of
// that area on the screen differ from the game's own colour (what the overlay drew over it). Exits with 0
// when the overlay is shown exactly over the client area, else 1.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr COLORREF kGameColour = RGB(20, 40, 90);
constexpr const wchar_t* kGameClass = L"CorvaneTestGame";

LRESULT CALLBACK gameProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HBRUSH brush = CreateSolidBrush(kGameColour);
    FillRect(dc, &paint.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

int runWindow(const wchar_t* pidFile) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = gameProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kGameClass;
  RegisterClassExW(&windowClass);
  HWND window = CreateWindowExW(0, kGameClass, L"Corvane test game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 800, 600,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  UpdateWindow(window);
  FILE* out = _wfopen(pidFile, L"w");
  if (!out) return 1;
  std::fprintf(out, "%lu\n", GetCurrentProcessId());
  std::fclose(out);
  SetTimer(window, 1, 120000, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER) DestroyWindow(window);
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

int check() {
  HWND overlay = FindWindowW(L"CorvaneOverlay", nullptr);
  HWND game = FindWindowW(kGameClass, nullptr);
  if (!overlay) {
    std::printf("no CorvaneOverlay window\n");
    return 1;
  }
  LONG_PTR ex = GetWindowLongPtrW(overlay, GWL_EXSTYLE);
  wchar_t title[64] = {};
  GetWindowTextW(overlay, title, 64);
  std::printf("CorvaneOverlay found, title %ls, extended style %08llX, %s\n", title,
              static_cast<unsigned long long>(ex), IsWindowVisible(overlay) ? "shown" : "hidden");
  if (!game) {
    std::printf("no test game window\n");
    return 1;
  }
  RECT client{}, placed{};
  GetClientRect(game, &client);
  POINT origin{0, 0};
  ClientToScreen(game, &origin);
  GetWindowRect(overlay, &placed);
  bool over = placed.left == origin.x && placed.top == origin.y && placed.right - placed.left == client.right &&
              placed.bottom - placed.top == client.bottom;
  std::printf("game client %ldx%ld at %ld,%ld; overlay %ldx%ld at %ld,%ld: %s\n", client.right, client.bottom, origin.x,
              origin.y, placed.right - placed.left, placed.bottom - placed.top, placed.left, placed.top,
              over ? "laid over the game" : "elsewhere");
  HDC screen = GetDC(nullptr);
  long drawn = 0;
  for (LONG y = 0; y < client.bottom; y += 2)
    for (LONG x = 0; x < client.right; x += 2) {
      COLORREF c = GetPixel(screen, origin.x + x, origin.y + y);
      if (c != CLR_INVALID && c != kGameColour) ++drawn;
    }
  ReleaseDC(nullptr, screen);
  std::printf("pixels over the game not in its colour: %ld\n", drawn);
  return IsWindowVisible(overlay) && over ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"window") == 0) return runWindow(argv[2]);
  if (argc == 2 && std::wcscmp(argv[1], L"check") == 0) return check();
  std::fputs("usage: overlay-probe window PIDFILE | overlay-probe check\n", stderr);
  return 2;
}
