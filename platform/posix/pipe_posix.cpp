/*
 * Serves one client at a time over a Unix stream socket in the runtime folder, with a self-pipe
 * that can cut short a wait for input. createPipeServer listens at once; waitForClient accepts a
 * connection and closes the listener, and its next call drops that client and listens again. In
 * between, the other calls work on the accepted socket and fail with EPIPE when there is none. The
 * server has no lock of its own; only the wake's flag is atomic.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/pipe.h"
#include "platform/posix/runtime_folder.h"
#include "platform/posix/socket_peek.h"

namespace corvane::platform {
namespace {

// Reads errno, so it must run before any clean-up call that could change it, as listenNow does
// before closeListener.
Error sysError(const std::string& what) { return Error{what + ": " + std::strerror(errno), errno}; }

bool fillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path must be strictly shorter, so that a zero from memset ends it: with the 108 bytes
  // Linux gives sun_path, 107 characters fit.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// A self-pipe: a signal writes a byte that makes the read end readable. A flag keeps a burst of signals
// to one write.
class PosixPipeWake final : public PipeWake {
 public:
  PosixPipeWake(int readEnd, int writeEnd) : read_(readEnd), write_(writeEnd) {}
  ~PosixPipeWake() override {
    ::close(read_);
    ::close(write_);
  }
  void signal() override {
    // exchange returns the previous value, so of several threads signalling together just one
    // writes.
    if (signalled_.exchange(true)) return;
    char byte = 1;
    while (::write(write_, &byte, 1) < 0 && errno == EINTR) {
    }
  }
  int readEnd() const { return read_; }
  // Empties the pipe before the flag is cleared: a signal in between writes nothing, and its cause is
  // seen by the waiter, which looks for work after every wait.
  void drain() {
    char buffer[64];
    // Relies on the read end being non-blocking; otherwise the read after the last byte would
    // hang.
    while (::read(read_, buffer, sizeof buffer) > 0) {
    }
    signalled_ = false;
  }

 private:
  int read_, write_;
  std::atomic<bool> signalled_{false};
};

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
      // Refuses only on the first listen; once ownsPath_ is set, a renewed listen goes on to
      // replace the socket file.
      if (live && !ownsPath_) return fail("the pipe " + path_ + " is served by another process", EADDRINUSE);
    }
    ::unlink(path_.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return std::unexpected(sysError("socket"));
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 1) != 0) {
      auto error = sysError("bind " + path_);
      closeListener();
      return std::unexpected(error);
    }
    ::chmod(path_.c_str(), 0600);
    ownsPath_ = true;
    return {};
  }

  // Returns true with a client and false once stop is requested. Any previous client is dropped
  // first, even if no new one comes.
  Result<bool> waitForClient(std::stop_token stop) override {
    disconnect();
    if (listener_ < 0) {
      if (auto r = listenNow(); !r) return std::unexpected(r.error());
    }
    while (!stop.stop_requested()) {
      pollfd p{listener_, POLLIN, 0};
      // A stop request doesn't wake this poll, so the 50 ms limit bounds how long one goes
      // unnoticed.
      int r = ::poll(&p, 1, 50);
      if (r < 0 && errno != EINTR) return std::unexpected(sysError("poll"));
      if (r <= 0) continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        // ECONNABORTED means the client left before it was accepted, which is no reason to stop
        // waiting.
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
    long n = posix::waitingBytes(client_);
    if (n < 0) return fail("the client has gone", EPIPE);
    return static_cast<std::size_t>(n);
  }

  // Input, a wake, a timeout and an interruption all return success, so the caller has to look for
  // itself which it was. The wake must come from createPipeWake, because the cast below is
  // unchecked.
  Result<void> waitForInput(PipeWake& wake, std::chrono::milliseconds timeout) override {
    if (client_ < 0) return fail("no client", EPIPE);
    auto& w = static_cast<PosixPipeWake&>(wake);
    pollfd p[2] = {{client_, POLLIN, 0}, {w.readEnd(), POLLIN, 0}};
    // poll reports a hang-up even though only POLLIN is asked for, so a departing client ends the
    // wait as well.
    int r = ::poll(p, 2, static_cast<int>(timeout.count()));
    if (r < 0 && errno != EINTR) return std::unexpected(sysError("poll"));
    if (r > 0 && (p[1].revents & POLLIN)) w.drain();
    return {};
  }

  // A result of 0 means nothing is waiting, while a departed client gives EPIPE. The buffer must
  // not be empty, since recv may then return 0 and look like a departure.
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

  // Blocks until everything is sent, as the accepted socket is left in blocking mode. An error can
  // follow a partial send, so repeating the whole text could duplicate its start.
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

  // Resetting client_ makes repeated calls harmless; waitForClient and the destructor both call
  // this whether or not a client is there.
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

// Creates the runtime folder if needed, and returns an empty string when that folder can't be
// used.
std::string socketPath(std::string_view name) {
  auto dir = posix::ensureRuntimeFolder();
  if (!dir) return {};
  return (*dir / (std::string(name) + ".sock")).string();
}

}  // namespace

std::string pipePath(std::string_view name) { return socketPath(name); }

Result<std::unique_ptr<PipeWake>> createPipeWake() {
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return std::unexpected(sysError("pipe"));
  return std::unique_ptr<PipeWake>(std::make_unique<PosixPipeWake>(ends[0], ends[1]));
}

Result<std::unique_ptr<PipeServer>> createPipeServer(std::string_view name) {
  auto dir = posix::ensureRuntimeFolder();
  if (!dir) return std::unexpected(dir.error());
  auto server = std::make_unique<PosixPipeServer>((*dir / (std::string(name) + ".sock")).string());
  // Listening starts before the server is handed out, so a client may connect ahead of
  // waitForClient and is queued by the kernel.
  if (auto r = server->listenNow(); !r) return std::unexpected(r.error());
  return std::unique_ptr<PipeServer>(std::move(server));
}

}  // namespace corvane::platform
