#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/instance.h"
#include "platform/posix/runtime_folder.h"

namespace corvane::platform {

InstanceGuard takeInstanceGuard(std::string_view name) {
  auto dir = posix::ensureRuntimeFolder();
  if (!dir) return InstanceGuard::Unavailable;
  auto path = *dir / (std::string(name) + ".lock");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return InstanceGuard::Unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? InstanceGuard::AlreadyRunning : InstanceGuard::Unavailable;
  }
  // The descriptor stays open (and the lock held) for the life of the process.
  return InstanceGuard::Acquired;
}

}  // namespace corvane::platform
