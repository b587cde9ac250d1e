#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/instance.h"
#include "platform/posix/runtime_folder.h"

namespace corvane::platform {
namespace {

int held = -1;  // the locked descriptor; only the thread that takes and releases the guard touches it

}  // namespace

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
  // The descriptor stays open (and the lock held) until released or the process ends.
  held = fd;
  return InstanceGuard::Acquired;
}

void releaseInstanceGuard() {
  if (held < 0) return;
  ::close(held);
  held = -1;
}

}  // namespace corvane::platform
