#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace corvane::platform {

Result<void> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
  auto tmp = path;
  tmp += ".tmp";
  mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0644;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail("can't write " + tmp.string() + ": " + std::strerror(errno), errno);
  if (access == FileAccess::OwnerOnly) ::fchmod(fd, 0600);  // an old .tmp may have kept wider rights
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail("can't write " + tmp.string() + ": " + std::strerror(err), err);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail("can't write " + tmp.string() + ": " + std::strerror(err), err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail("can't replace " + path.string() + ": " + std::strerror(err), err);
  }
  return {};
}

void restrictToOwner(const std::filesystem::path& path) { ::chmod(path.c_str(), 0600); }

}  // namespace corvane::platform
