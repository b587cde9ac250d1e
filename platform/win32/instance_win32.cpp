#include <windows.h>

#include <string>

#include "platform/instance.h"

namespace corvane::platform {

InstanceGuard takeInstanceGuard(std::string_view name) {
  std::wstring full = L"Local\\" + std::wstring(name.begin(), name.end());
  // The handle stays open for the life of the process.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, full.c_str());
  if (!mutex) return InstanceGuard::Unavailable;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return InstanceGuard::AlreadyRunning;
  return InstanceGuard::Acquired;
}

}  // namespace corvane::platform
