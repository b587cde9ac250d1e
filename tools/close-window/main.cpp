// close-window CLASS: posts WM_CLOSE once to every window of that class, top-level or message-only. Exits
// with 0 when it found one, else 1.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void collect(HWND parent, const wchar_t* windowClass, std::vector<HWND>& windows) {
  for (HWND window = FindWindowExW(parent, nullptr, windowClass, nullptr); window;
       window = FindWindowExW(parent, window, windowClass, nullptr))
    if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.push_back(window);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: close-window CLASS\n", stderr);
    return 2;
  }
  // A second WM_CLOSE would end the program at once: each window gets one.
  std::vector<HWND> windows;
  collect(nullptr, argv[1], windows);
  collect(HWND_MESSAGE, argv[1], windows);
  for (HWND window : windows) PostMessageW(window, WM_CLOSE, 0, 0);
  std::printf("closed %zu window(s)\n", windows.size());
  return windows.empty() ? 1 : 0;
}
