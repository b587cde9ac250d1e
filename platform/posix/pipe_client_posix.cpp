// The client end of the pipe: allocation-free and exception-free, built into the plug-in as well.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pipe.h"
#include "platform/posix/runtime_folder.h"
#include "platform/posix/socket_peek.h"

namespace corvane::platform {

namespace posix {

// Builds the socket's path in fixed buffers, following the choice made by runtimeFolder. It
// creates nothing, so it returns false until the folder exists, and also when the folder isn't
// private to this user or a path doesn't fit.
bool privateSocketPath(char* out, std::size_t size, std::string_view name) {
  char dir[96];
  int n;
  if (const char* env = std::getenv("CORVANE_RUNTIME_DIR"); env && *env) n = std::snprintf(dir, sizeof dir, "%s", env);
  else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
    n = std::snprintf(dir, sizeof dir, "%s/corvane", xdg);
  else n = std::snprintf(dir, sizeof dir, "/tmp/corvane-%u", static_cast<unsigned>(::getuid()));
  // snprintf returns the length it wanted to write, so a result of 96 or more means the folder was
  // cut off; 95 characters still fit.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof dir) return false;
  struct stat st {};
  if (::lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0)
    return false;
  // The explicit precision is needed because a string_view need not end in a zero.
  n = std::snprintf(out, size, "%s/%.*s.sock", dir, static_cast<int>(name.size()), name.data());
  return n > 0 && static_cast<std::size_t>(n) < size;
}

}  // namespace posix

PipeStatus pipeConnect(std::string_view name, PipeClient& client) {
  // Bounded, allocation-free path building: the plug-in calls this from the game thread.
  char path[108];
  if (!posix::privateSocketPath(path, sizeof path, name)) return PipeStatus::Error;
  sockaddr_un address;
  // Zeroing the whole address also supplies the terminator, which the memcpy below leaves out.
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path, std::strlen(path));
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return PipeStatus::Error;
  // A refusal is ordinary, as the server closes its listener while it has a client. Failures of
  // connect are thus reported as Closed, and client is left untouched.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return PipeStatus::Closed;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  client.handle = fd;
  return PipeStatus::Ok;
}

PipeStatus pipePeek(PipeClient& client, std::size_t& waiting) {
  waiting = 0;
  if (!client.open()) return PipeStatus::Closed;
  // A negative count means the peer has gone; zero is still Ok, with nothing waiting.
  long n = posix::waitingBytes(static_cast<int>(client.handle));
  if (n < 0) return PipeStatus::Closed;
  waiting = static_cast<std::size_t>(n);
  return PipeStatus::Ok;
}

// size must be above zero: recv may return 0 for an empty request, which would be taken for the
// end of the stream.
PipeStatus pipeRead(PipeClient& client, char* buffer, std::size_t size, std::size_t& read) {
  read = 0;
  if (!client.open()) return PipeStatus::Closed;
  ssize_t n = ::recv(static_cast<int>(client.handle), buffer, size, MSG_DONTWAIT);
  if (n > 0) {
    read = static_cast<std::size_t>(n);
    return PipeStatus::Ok;
  }
  if (n == 0) return PipeStatus::Closed;
  // An interrupted call isn't repeated here but reported as WouldBlock, so the caller tries again
  // later.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return PipeStatus::WouldBlock;
  if (errno == ECONNRESET || errno == EPIPE) return PipeStatus::Closed;
  return PipeStatus::Error;
}

// May accept only part of the data; the caller has to send the rest, starting at written.
PipeStatus pipeWrite(PipeClient& client, const char* data, std::size_t size, std::size_t& written) {
  written = 0;
  if (!client.open()) return PipeStatus::Closed;
  // MSG_NOSIGNAL turns a vanished peer into EPIPE; otherwise SIGPIPE could end the whole host
  // process.
  ssize_t n = ::send(static_cast<int>(client.handle), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n >= 0) {
    written = static_cast<std::size_t>(n);
    return PipeStatus::Ok;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return PipeStatus::WouldBlock;
  if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) return PipeStatus::Closed;
  return PipeStatus::Error;
}

void pipeClose(PipeClient& client) {
  if (client.open()) ::close(static_cast<int>(client.handle));
  client.handle = -1;
}

// Compares the user id the kernel holds for the other end with our own; the program's name is not
// consulted.
bool pipeServerTrusted(const PipeClient& client, const char* /*expectedProgram*/) {
  if (!client.open()) return false;
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(static_cast<int>(client.handle), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::getuid();
}

}  // namespace corvane::platform
