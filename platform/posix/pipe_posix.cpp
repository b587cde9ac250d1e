#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/pipe.h"
#include "platform/posix/runtime_folder.h"

namespace corvane::platform {
namespace {

Error sysError(const std::string& what) { return Error{what + ": " + std::strerror(errno), errno}; }

bool fillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Bytes waiting on fd, or -1 when the peer has gone (end of stream or hang-up).
long waitingBytes(int fd) {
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

class PosixPipeServer final : public PipeServer {
 public:
  explicit PosixPipeServer(std::string path) : path_(std::move(path)) {}
  ~PosixPipeServer() override {
    disconnect();
    closeListener();
    ::unlink(path_.c_str());
  }

  Result<void> listenNow() {
    sockaddr_un address;
    if (!fillAddress(path_, address)) return fail("pipe path too long: " + path_);
    // A live server on the path means a second instance; a stale socket file is replaced.
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
      bool live = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(probe);
      if (live && !ownsPath_) return fail("the pipe " + path_ + " is served by another process", EADDRINUSE);
    }
    ::unlink(path_.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return std::unexpected(sysError("socket"));
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0) {
      auto error = sysError("bind " + path_);
      closeListener();
      return std::unexpected(error);
    }
    ::chmod(path_.c_str(), 0600);
    ownsPath_ = true;
    return {};
  }

  Result<bool> waitForClient(std::stop_token stop) override {
    disconnect();
    if (listener_ < 0) {
      if (auto r = listenNow(); !r) return std::unexpected(r.error());
    }
    while (!stop.stop_requested()) {
      pollfd p{listener_, POLLIN, 0};
      int r = ::poll(&p, 1, 50);
      if (r < 0 && errno != EINTR) return std::unexpected(sysError("poll"));
      if (r <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
        return std::unexpected(sysError("accept"));
      }
      client_ = fd;
      // One client at a time: later connects are refused until this one has gone.
      closeListener();
      return true;
    }
    return false;
  }

  Result<std::size_t> peek() override {
    if (client_ < 0) return fail("no client", EPIPE);
    long n = waitingBytes(client_);
    if (n < 0) return fail("the client has gone", EPIPE);
    return static_cast<std::size_t>(n);
  }

  Result<std::size_t> read(std::span<char> buffer) override {
    if (client_ < 0) return fail("no client", EPIPE);
    for (;;) {
      ssize_t n = ::recv(client_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n == 0) return fail("the client has gone", EPIPE);
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return std::size_t{0};
      return std::unexpected(sysError("read"));
    }
  }

  Result<void> write(std::string_view data) override {
    if (client_ < 0) return fail("no client", EPIPE);
    while (!data.empty()) {
      ssize_t n = ::send(client_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(sysError("write"));
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  void disconnect() override {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }

 private:
  void closeListener() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }

  std::string path_;
  int listener_ = -1;
  int client_ = -1;
  bool ownsPath_ = false;
};

std::string socketPath(std::string_view name) {
  auto dir = posix::ensureRuntimeFolder();
  if (!dir) return {};
  return (*dir / (std::string(name) + ".sock")).string();
}

}  // namespace

std::string pipePath(std::string_view name) { return socketPath(name); }

Result<std::unique_ptr<PipeServer>> createPipeServer(std::string_view name) {
  auto dir = posix::ensureRuntimeFolder();
  if (!dir) return std::unexpected(dir.error());
  auto server = std::make_unique<PosixPipeServer>((*dir / (std::string(name) + ".sock")).string());
  if (auto r = server->listenNow(); !r) return std::unexpected(r.error());
  return std::unique_ptr<PipeServer>(std::move(server));
}

PipeStatus pipeConnect(std::string_view name, PipeClient& client) {
  // Bounded, allocation-free path building: the plug-in calls this from the game thread.
  char path[108];
  if (!posix::privateSocketPath(path, sizeof path, name)) return PipeStatus::Error;
  sockaddr_un address;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path, std::strlen(path));
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return PipeStatus::Error;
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
  long n = waitingBytes(static_cast<int>(client.handle));
  if (n < 0) return PipeStatus::Closed;
  waiting = static_cast<std::size_t>(n);
  return PipeStatus::Ok;
}

PipeStatus pipeRead(PipeClient& client, char* buffer, std::size_t size, std::size_t& read) {
  read = 0;
  if (!client.open()) return PipeStatus::Closed;
  ssize_t n = ::recv(static_cast<int>(client.handle), buffer, size, MSG_DONTWAIT);
  if (n > 0) {
    read = static_cast<std::size_t>(n);
    return PipeStatus::Ok;
  }
  if (n == 0) return PipeStatus::Closed;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return PipeStatus::WouldBlock;
  if (errno == ECONNRESET || errno == EPIPE) return PipeStatus::Closed;
  return PipeStatus::Error;
}

PipeStatus pipeWrite(PipeClient& client, const char* data, std::size_t size, std::size_t& written) {
  written = 0;
  if (!client.open()) return PipeStatus::Closed;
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

}  // namespace corvane::platform
