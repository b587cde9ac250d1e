#include <windows.h>

#include <cstdio>
#include <utility>

#include "platform/files.h"

namespace corvane::platform {
namespace {

// The system's sentence for an error code, without the line break it ends with.
std::string systemText(DWORD err) {
  char buffer[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err, 0, buffer,
                           sizeof buffer, nullptr);
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
  return text.empty() ? "error " + std::to_string(err) : text;
}

Error writeError(const std::filesystem::path& tmp, DWORD err) {
  return Error{"can't write " + tmp.string() + ": " + systemText(err), static_cast<int>(err)};
}

HANDLE handleOf(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

Result<AtomicFile> AtomicFile::create(const std::filesystem::path& path, FileAccess) {
  auto tmp = path;
  tmp += ".tmp";
  HANDLE f = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::unexpected(writeError(tmp, GetLastError()));
  return AtomicFile(path, tmp, reinterpret_cast<std::intptr_t>(f));
}

Result<void> AtomicFile::write(std::string_view bytes) {
  if (handle_ == -1) return std::unexpected(writeError(tmp_, ERROR_INVALID_HANDLE));
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left), written = 0;
    if (!WriteFile(handleOf(handle_), p, chunk, &written, nullptr) || written == 0) {
      DWORD err = written == 0 && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError();
      abandon();
      return std::unexpected(writeError(tmp_, err));
    }
    p += written;
    left -= written;
  }
  return {};
}

Result<void> AtomicFile::write(std::span<const std::string> pieces) {
  for (const auto& piece : pieces) TRY(write(std::string_view(piece)));
  return {};
}

// A handle kept on the file would make the replacing move fail: nothing is kept here.
Result<void> AtomicFile::syncAndReplace(ReplacedFile*) {
  if (handle_ == -1) return std::unexpected(writeError(tmp_, ERROR_INVALID_HANDLE));
  HANDLE f = handleOf(std::exchange(handle_, -1));
  // A full disk may only show when the data is flushed: both results count.
  bool flushed = FlushFileBuffers(f) != 0;
  DWORD err = flushed ? 0 : GetLastError();
  if (!CloseHandle(f) && flushed) {
    flushed = false;
    err = GetLastError();
  }
  if (!flushed) {
    DeleteFileW(tmp_.c_str());
    return std::unexpected(writeError(tmp_, err));
  }
  if (!MoveFileExW(tmp_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = GetLastError();
    DeleteFileW(tmp_.c_str());
    return fail("can't replace " + path_.string() + ": " + systemText(err), static_cast<int>(err));
  }
  return {};
}

void ReplacedFile::close() noexcept {
  if (handle_ != -1) CloseHandle(handleOf(std::exchange(handle_, -1)));
}

void AtomicFile::abandon() {
  if (handle_ == -1) return;
  CloseHandle(handleOf(std::exchange(handle_, -1)));
  DeleteFileW(tmp_.c_str());
}

// The user's profile folders are private to the user already.
Result<void> replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return {};
  DWORD err = GetLastError();
  return fail("can't replace " + to.string() + ": " + systemText(err), static_cast<int>(err));
}

void restrictToOwner(const std::filesystem::path&) {}

}  // namespace corvane::platform
