#include <windows.h>

#include <cstdio>

#include "platform/files.h"

namespace corvane::platform {

Result<void> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes, FileAccess) {
  auto tmp = path;
  tmp += ".tmp";
  HANDLE f = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return fail("can't write " + tmp.string(), static_cast<int>(GetLastError()));
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left), written = 0;
    if (!WriteFile(f, p, chunk, &written, nullptr) || written == 0) {
      DWORD err = GetLastError();
      CloseHandle(f);
      DeleteFileW(tmp.c_str());
      return fail("can't write " + tmp.string(), static_cast<int>(err));
    }
    p += written;
    left -= written;
  }
  FlushFileBuffers(f);
  CloseHandle(f);
  if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD err = GetLastError();
    DeleteFileW(tmp.c_str());
    return fail("can't replace " + path.string(), static_cast<int>(err));
  }
  return {};
}

// The user's profile folders are private to the user already.
void restrictToOwner(const std::filesystem::path&) {}

}  // namespace corvane::platform
