// The keyboard on Windows: a low-level hook installed by a thread of our own, which then runs the message
// loop that the system needs to call the hook; the layout of the window in front; SendInput.
#include <windows.h>

#include "platform/keyboard.h"

namespace corvane::platform {
namespace {

HANDLE thread = nullptr;
DWORD threadId = 0;
HANDLE started = nullptr;
bool hookInstalled = false;
// Read by the hook procedure on the keyboard thread; written before the thread starts.
KeyHook userHook = nullptr;

LRESULT CALLBACK hookProcedure(int code, WPARAM message, LPARAM data) {
  if (code == HC_ACTION && data != 0 && userHook) {
    const auto* record = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    KeyEvent event;
    event.virtualKey = static_cast<std::uint16_t>(record->vkCode);
    event.scanCode = static_cast<std::uint16_t>(record->scanCode);
    event.down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    event.system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    event.altFlag = (record->flags & LLKHF_ALTDOWN) != 0;
    event.injected = (record->flags & LLKHF_INJECTED) != 0;
    if (userHook(event)) return 1;
  }
  return CallNextHookEx(nullptr, code, message, data);
}

DWORD WINAPI keyboardThread(void*) {
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue, for the quit message
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&hookProcedure), &module);
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, hookProcedure, module, 0);
  hookInstalled = hook != nullptr;
  SetEvent(started);
  if (!hook) return 0;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  UnhookWindowsHookEx(hook);
  return 0;
}

HKL foregroundLayout() {
  HWND window = GetForegroundWindow();
  DWORD owner = window ? GetWindowThreadProcessId(window, nullptr) : 0;
  return GetKeyboardLayout(owner);
}

}  // namespace

bool startKeyboardHook(KeyHook hook) {
  if (thread) return false;
  userHook = hook;
  started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!started) return false;
  hookInstalled = false;
  thread = CreateThread(nullptr, 0, keyboardThread, nullptr, 0, &threadId);
  if (thread) WaitForSingleObject(started, 5000);
  CloseHandle(started);
  started = nullptr;
  if (thread && !hookInstalled) {
    WaitForSingleObject(thread, 1000);
    CloseHandle(thread);
    thread = nullptr;
  }
  return thread != nullptr;
}

void stopKeyboardHook() {
  if (!thread) return;
  PostThreadMessageW(threadId, WM_QUIT, 0, 0);
  WaitForSingleObject(thread, 1000);
  CloseHandle(thread);
  thread = nullptr;
  threadId = 0;
}

bool keyDownNow(std::uint16_t virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

bool capsLockOn() { return (GetKeyState(VK_CAPITAL) & 1) != 0; }

int translateKey(std::uint16_t virtualKey, std::uint16_t scanCode, const std::uint8_t* state, char16_t* out, int room) {
  return ToUnicodeEx(virtualKey, scanCode, state, reinterpret_cast<LPWSTR>(out), room, 0, foregroundLayout());
}

std::uint16_t scanCodeOf(std::uint16_t virtualKey) {
  return static_cast<std::uint16_t>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
}

void sendKeyInputs(const KeyInput* inputs, int count) {
  INPUT batch[16] = {};
  int n = 0;
  for (int i = 0; i < count && n < 16; ++i, ++n) {
    batch[n].type = INPUT_KEYBOARD;
    batch[n].ki.wVk = inputs[i].virtualKey;
    batch[n].ki.wScan = inputs[i].scanCode;
    batch[n].ki.dwFlags = inputs[i].up ? KEYEVENTF_KEYUP : 0;
  }
  if (n > 0) SendInput(static_cast<UINT>(n), batch, sizeof(INPUT));
}

const KeyboardSimulation* keyboardSimulation() { return nullptr; }

}  // namespace corvane::platform
