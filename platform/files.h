#pragma once
// Whole-file writes that never leave a half-written file behind.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace corvane::platform {

enum class FileAccess {
  Default,    // the system's default permissions
  OwnerOnly,  // POSIX 0600 (files holding secrets); Windows: the user's profile already restricts it
};

// The file that a commit replaced, kept open: the system frees its blocks when the last handle to it goes,
// so whoever drops this waits for that instead of the rename (on a disk that discards freed blocks, a wait
// of tens of milliseconds for a file of a hundred megabytes). Empty when nothing was replaced or where the
// system cannot keep a replaced file open. Move-only; closes on destruction.
class ReplacedFile {
 public:
  ReplacedFile() = default;
  ReplacedFile(ReplacedFile&& other) noexcept;
  ReplacedFile& operator=(ReplacedFile&& other) noexcept;
  ~ReplacedFile();

 private:
  friend class AtomicFile;
  explicit ReplacedFile(std::intptr_t handle) : handle_(handle) {}
  void close() noexcept;
  std::intptr_t handle_ = -1;  // the system's handle of the replaced file; -1 when none
};

// A whole file written in pieces and put in place at the end, so that a reader never sees half of it:
// the bytes go to path + ".tmp", and commit() syncs that and renames it over path. Dropped without a
// commit (or after a failure), the temporary file is removed and path stays as it was. Errors name the
// step and the file once: "can't write <tmp>: <reason>", "can't replace <path>: <reason>". One thread
// at a time.
class AtomicFile {
 public:
  static Result<AtomicFile> create(const std::filesystem::path& path, FileAccess access = FileAccess::Default);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  ~AtomicFile();

  Result<void> write(std::string_view bytes);
  // Writes the pieces one after another, in as few calls to the system as it allows.
  Result<void> write(std::span<const std::string> pieces);
  Result<void> commit();
  // As commit, and answers the file that path held before, still open, so that the caller picks where its
  // blocks are freed (a large store's file, dropped on another thread).
  Result<ReplacedFile> commitKeepingReplaced();

 private:
  AtomicFile(std::filesystem::path path, std::filesystem::path tmp, std::intptr_t handle);
  void abandon();
  // Syncs, closes and renames; with keep, the file replaced is held open there first.
  Result<void> syncAndReplace(ReplacedFile* keep);

  std::filesystem::path path_;
  std::filesystem::path tmp_;
  std::intptr_t handle_ = -1;  // the system's handle of the open temporary file; -1 when none
};

// Writes bytes to path through path + ".tmp" and then renames it over path (an AtomicFile).
Result<void> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                             FileAccess access = FileAccess::Default);

// As writeFileAtomic, but a file that already holds exactly these bytes is left as it is (a write syncs
// the disk, which a busy disk makes slow); OwnerOnly still restricts it.
Result<void> writeFileAtomicIfChanged(const std::filesystem::path& path, std::string_view bytes,
                                      FileAccess access = FileAccess::Default);

// The whole file in one piece (sized first, read once); nothing when it cannot be opened or read.
inline std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  // POSIX opens a folder like a file, and its end lies past any size a string can hold.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  auto size = in.tellg();
  if (size < 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  return bytes;
}

// Moves from over to, replacing a file that is there ("can't replace <to>: <reason>").
Result<void> replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Restricts an existing file to its owner (POSIX chmod 0600; no-op on Windows).
void restrictToOwner(const std::filesystem::path& path);

}  // namespace corvane::platform
