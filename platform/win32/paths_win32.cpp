#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <cstdlib>

#include "platform/paths.h"

namespace corvane::platform {

std::filesystem::path executableFolder() {
  wchar_t buffer[32768];
  DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
  if (n == 0 || n >= std::size(buffer)) return {};
  return std::filesystem::path(std::wstring(buffer, n)).parent_path();
}

std::filesystem::path documentsFolder() {
  PWSTR path = nullptr;
  std::filesystem::path out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path) out = path;
  if (path) CoTaskMemFree(path);
  if (out.empty()) {  // no known folder: the profile's Documents, as the shell would place it
    if (const wchar_t* home = _wgetenv(L"USERPROFILE"); home && *home) out = std::filesystem::path(home) / L"Documents";
  }
  return out;
}

// Named pipes and named mutexes need no folder on Windows.
std::filesystem::path runtimeFolder() { return {}; }

}  // namespace corvane::platform
