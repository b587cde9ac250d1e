// close-window CLASS: posts WM_CLOSE once to every window of that class, top-level or message-only.
// close-window --end-session CLASS: ends the session for every such window as Windows does at log-off:
// WM_QUERYENDSESSION, then, when it agrees, WM_ENDSESSION, each sent and waited for; prints each answer
// and how long WM_ENDSESSION was held (after it returns Windows may end the process at any time).
// Exits with 0 when it found a window, else 1.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

void collect(HWND parent, const wchar_t* windowClass, std::vector<HWND>& windows) {
  for (HWND window = FindWindowExW(parent, nullptr, windowClass, nullptr); window;
       window = FindWindowExW(parent, window, windowClass, nullptr))
    if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.push_back(window);
}

// Windows waits about five seconds for each answer before it offers to end the program; a program held
// longer than this is hung.
constexpr UINT kAnswerWait = 20000;

void endSession(HWND window) {
  DWORD_PTR agreed = 0;
  if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, kAnswerWait, &agreed)) {
    std::printf("WM_QUERYENDSESSION got no answer\n");
    return;
  }
  std::printf("WM_QUERYENDSESSION answered %s\n", agreed ? "yes" : "no");
  if (!agreed) return;
  const auto sent = std::chrono::steady_clock::now();
  DWORD_PTR ignored = 0;
  const bool answered =
      SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, kAnswerWait, &ignored) != 0;
  const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  std::printf("WM_ENDSESSION %s after %lld ms\n", answered ? "returned" : "got no answer",
              static_cast<long long>(held.count()));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool session = argc == 3 && std::wcscmp(argv[1], L"--end-session") == 0;
  if (argc != 2 && !session) {
    std::fputs("usage: close-window [--end-session] CLASS\n", stderr);
    return 2;
  }
  const wchar_t* windowClass = argv[argc - 1];
  // A second WM_CLOSE would end the program at once: each window gets one.
  std::vector<HWND> windows;
  collect(nullptr, windowClass, windows);
  collect(HWND_MESSAGE, windowClass, windows);
  for (HWND window : windows) {
    if (session) endSession(window);
    else PostMessageW(window, WM_CLOSE, 0, 0);
  }
  if (!session) std::printf("closed %zu window(s)\n", windows.size());
  std::fflush(stdout);
  return windows.empty() ? 1 : 0;
}
