#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace corvane::platform {
namespace {

Error writeError(const std::filesystem::path& tmp, int err) {
  return Error{"can't write " + tmp.string() + ": " + std::strerror(err), err};
}

// A large write starts its pages on the way to the disk at once (a file of tens of megabytes is written
// piece by piece): the sync of the commit then waits for the last pieces only. A pipe refuses; no matter.
constexpr std::size_t kStartWritebackBytes = 256 * 1024;

}  // namespace

Result<AtomicFile> AtomicFile::create(const std::filesystem::path& path, FileAccess access) {
  auto tmp = path;
  tmp += ".tmp";
  mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0644;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(writeError(tmp, errno));
  if (access == FileAccess::OwnerOnly) ::fchmod(fd, 0600);  // an old .tmp may have kept wider rights
  return AtomicFile(path, tmp, fd);
}

Result<void> AtomicFile::write(std::string_view bytes) {
  if (handle_ < 0) return std::unexpected(writeError(tmp_, EBADF));
  int fd = static_cast<int>(handle_);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;
      abandon();
      return std::unexpected(writeError(tmp_, err));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
#ifdef __linux__
  if (bytes.size() >= kStartWritebackBytes) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  return {};
}

Result<void> AtomicFile::write(std::span<const std::string> pieces) {
  if (handle_ < 0) return std::unexpected(writeError(tmp_, EBADF));
  int fd = static_cast<int>(handle_);
  constexpr std::size_t kMostPieces = 1024;  // the least IOV_MAX a system may have
  std::vector<iovec> left;
  left.reserve(std::min(pieces.size(), kMostPieces));
  std::size_t total = 0, next = 0;
  for (;;) {
    while (left.size() < kMostPieces && next < pieces.size()) {
      const auto& piece = pieces[next++];
      if (!piece.empty()) left.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
    }
    if (left.empty()) break;
    ssize_t n = ::writev(fd, left.data(), static_cast<int>(left.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;
      abandon();
      return std::unexpected(writeError(tmp_, err));
    }
    total += static_cast<std::size_t>(n);
    // Drops what was written: whole pieces, then the front of a piece written in part.
    auto done = static_cast<std::size_t>(n);
    std::size_t whole = 0;
    while (whole < left.size() && left[whole].iov_len <= done) done -= left[whole++].iov_len;
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(whole));
    if (done > 0) {
      left.front().iov_base = static_cast<char*>(left.front().iov_base) + done;
      left.front().iov_len -= done;
    }
  }
#ifdef __linux__
  if (total >= kStartWritebackBytes) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  return {};
}

Result<void> AtomicFile::syncAndReplace(ReplacedFile* keep) {
  if (handle_ < 0) return std::unexpected(writeError(tmp_, EBADF));
  int fd = static_cast<int>(std::exchange(handle_, -1));
  // A full disk may only show when the data is flushed: both results count. A file that cannot be
  // synced at all (a pipe) has nothing to flush.
  bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  int err = synced ? 0 : errno;
  if (::close(fd) != 0 && synced) {
    synced = false;
    err = errno;
  }
  if (!synced) {
    ::unlink(tmp_.c_str());
    return std::unexpected(writeError(tmp_, err));
  }
  // Opened just before the rename, so that it is the file the rename replaces.
  ReplacedFile replaced(keep ? ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1);
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
    err = errno;
    ::unlink(tmp_.c_str());
    return fail("can't replace " + path_.string() + ": " + std::strerror(err), err);
  }
  if (keep) *keep = std::move(replaced);
  return {};
}

void ReplacedFile::close() noexcept {
  if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
}

void AtomicFile::abandon() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(std::exchange(handle_, -1)));
  ::unlink(tmp_.c_str());
}

Result<void> replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  int err = errno;
  return fail("can't replace " + to.string() + ": " + std::strerror(err), err);
}

void restrictToOwner(const std::filesystem::path& path) { ::chmod(path.c_str(), 0600); }

}  // namespace corvane::platform
