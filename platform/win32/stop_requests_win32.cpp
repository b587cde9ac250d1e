#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/stop_requests.h"

namespace corvane::platform {
namespace {

constexpr UINT kQuitWindow = WM_APP + 1;
// The status a process ended by Ctrl-C has; a second request ends the program with it.
constexpr UINT kEndedAtOnce = 0xC000013A;
constexpr wchar_t kWindowClass[] = L"CorvaneStopRequests";

enum class Second { EndsAtOnce, Waits };

// What the console handler (run by the system on a thread of its own) and the window share. It lives for
// the whole process, so a handler the system runs late never finds it gone.
struct Requests {
  std::mutex mutex;  // guards onRequest and saved
  std::condition_variable changed;
  std::function<void()> onRequest;
  bool saved = false;
  std::atomic<int> count{0};

  // The first request asks the program to stop; a later Ctrl-C or WM_CLOSE ends the process at once.
  void request(Second second) {
    if (count.fetch_add(1) == 0) {
      std::function<void()> run;
      {
        std::lock_guard lock(mutex);
        run = onRequest;
      }
      if (run) run();
      return;
    }
    if (second == Second::EndsAtOnce) TerminateProcess(GetCurrentProcess(), kEndedAtOnce);
  }
  // Holds a request the system ends the process after until the last saves are written.
  void hold() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, kStopHold, [this] { return saved; });
  }
};
Requests& requests() {
  static Requests* shared = new Requests();  // never destroyed: see above
  return *shared;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: requests().request(Second::EndsAtOnce); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process when this returns.
      requests().request(Second::Waits);
      requests().hold();
      return TRUE;
    default: return FALSE;
  }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      // The session ends: the process may be ended any time after this returns.
      if (wParam) {
        requests().request(Second::Waits);
        requests().hold();
      }
      return 0;
    case WM_CLOSE: requests().request(Second::EndsAtOnce); return 0;
    case kQuitWindow: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A hidden top-level window: message-only windows get no session messages, which are sent to top-level
// windows only. A program that loads user32 gets no console log-off or shut-down events either. Where no
// top-level window can be made (a system without a display driver), a message-only window still hears
// WM_CLOSE sent to it.
class WindowsListener final : public StopRequests {
 public:
  WindowsListener() = default;
  ~WindowsListener() override {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    if (window_) PostMessageW(window_, kQuitWindow, 0, 0);
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(requests().mutex);
    requests().onRequest = nullptr;
  }

  void saved() override {
    {
      std::lock_guard lock(requests().mutex);
      requests().saved = true;
    }
    requests().changed.notify_all();
  }

  Result<void> start() {
    std::promise<HWND> made;
    auto madeWindow = made.get_future();
    thread_ = std::thread([made = std::move(made)]() mutable { runWindow(made); });
    window_ = madeWindow.get();
    if (!window_)
      return fail("can't make the window that hears the end of the session", static_cast<int>(GetLastError()));
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    return {};
  }

 private:
  static void runWindow(std::promise<HWND>& made) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);  // already registered by an earlier listener: the class is reused
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"Corvane", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                  nullptr, instance, nullptr);
    if (!window)
      window = CreateWindowExW(0, kWindowClass, L"Corvane", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    made.set_value(window);
    if (!window) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  HWND window_ = nullptr;
  std::thread thread_;  // the window's thread; joined by the destructor
};

}  // namespace

Result<std::unique_ptr<StopRequests>> listenForStopRequests(std::function<void()> onRequest) {
  {
    std::lock_guard lock(requests().mutex);
    requests().onRequest = std::move(onRequest);
    requests().saved = false;
  }
  auto listener = std::make_unique<WindowsListener>();
  TRY(listener->start());
  return std::unique_ptr<StopRequests>(std::move(listener));
}

}  // namespace corvane::platform
