// The parts of the file service that are the same on every system.
#include "platform/files.h"

#include <utility>

namespace corvane::platform {

AtomicFile::AtomicFile(std::filesystem::path path, std::filesystem::path tmp, std::intptr_t handle)
    : path_(std::move(path)), tmp_(std::move(tmp)), handle_(handle) {}

// Swapping -1 into the source leaves one owner of the open temporary file, so the source's
// destructor finds no handle.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)), tmp_(std::move(other.tmp_)), handle_(std::exchange(other.handle_, -1)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    // The unfinished write held here must go before its paths and handle are overwritten; on a
    // self-move this would drop the very file being kept, hence the check.
    abandon();
    path_ = std::move(other.path_);
    tmp_ = std::move(other.tmp_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

AtomicFile::~AtomicFile() { abandon(); }

Result<void> AtomicFile::commit() { return syncAndReplace(nullptr); }

Result<ReplacedFile> AtomicFile::commitKeepingReplaced() {
  ReplacedFile replaced;
  // On an error TRY returns here, and replaced closes any handle it was given as it goes out of
  // scope.
  TRY(syncAndReplace(&replaced));
  return replaced;
}

ReplacedFile::ReplacedFile(ReplacedFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

ReplacedFile& ReplacedFile::operator=(ReplacedFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

ReplacedFile::~ReplacedFile() { close(); }

Result<void> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
  auto file = TRY(AtomicFile::create(path, access));
  // A failed write returns early, and the destructor of file then abandons the temporary file,
  // leaving path as it was.
  TRY(file.write(bytes));
  return file.commit();
}

Result<void> writeFileAtomicIfChanged(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
  // A missing file sets ec instead of throwing, and so falls through to the full write.
  std::error_code ec;
  // Sized first: a file of another length is rewritten without being read.
  if (auto size = std::filesystem::file_size(path, ec); !ec && size == bytes.size()) {
    if (auto current = readWholeFile(path); current && *current == bytes) {
      // The skipped write would have set the permissions, so they are applied here.
      if (access == FileAccess::OwnerOnly) restrictToOwner(path);
      return {};
    }
  }
  return writeFileAtomic(path, bytes, access);
}

}  // namespace corvane::platform
