#pragma once
// POSIX only: how many bytes wait on a stream socket, shared by both ends of the pipe.
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace corvane::platform::posix {

// Bytes waiting on fd, or -1 when the peer has gone (end of stream or hang-up).
inline long waitingBytes(int fd) {
  pollfd p{fd, POLLIN, 0};
  int r = ::poll(&p, 1, 0);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  if (p.revents & (POLLERR | POLLNVAL)) return -1;
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) != 0) return -1;
  if (n == 0) return -1;  // readable with nothing to read: the peer closed
  return n;
}

}  // namespace corvane::platform::posix
