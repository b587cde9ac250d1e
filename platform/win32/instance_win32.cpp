#include <windows.h>

#include <string>

#include "platform/instance.h"

namespace corvane::platform {
namespace {

HANDLE held = nullptr;  // the mutex; only the thread that takes and releases the guard touches it

}  // namespace

InstanceGuard takeInstanceGuard(std::string_view name) {
  std::wstring full = L"Local\\" + std::wstring(name.begin(), name.end());
  // The handle stays open until released or the process ends.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, full.c_str());
  if (!mutex) return InstanceGuard::Unavailable;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return InstanceGuard::AlreadyRunning;
  }
  held = mutex;
  return InstanceGuard::Acquired;
}

void releaseInstanceGuard() {
  if (!held) return;
  CloseHandle(held);
  held = nullptr;
}

}  // namespace corvane::platform
