#pragma once
// The one pipe between Corvane.exe (server) and the plug-in (client).
// Windows: a named pipe \\.\pipe\<name>. POSIX: a Unix-domain stream socket <runtime folder>/<name>.sock,
// with the same semantics: one client at a time, peek without consuming, read, write, disconnect.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace corvane::platform {

inline constexpr std::string_view kPipeName = "Corvane";

// The system path of the pipe called name (for logs and diagnostics).
std::string pipePath(std::string_view name);

// Ends a server's waitForInput early, from any thread: the server's task sleeps in that wait while the
// game is quiet, and a command queued for the game must not wait out its time-out.
class PipeWake {
 public:
  virtual ~PipeWake() = default;
  // Thread-safe. A signal with nobody waiting ends the next wait at once.
  virtual void signal() = 0;
};

Result<std::unique_ptr<PipeWake>> createPipeWake();

// Server end, owned by one task; not thread-safe.
class PipeServer {
 public:
  virtual ~PipeServer() = default;
  // Waits until a client connects. Returns false (no error) when stop was requested first.
  virtual Result<bool> waitForClient(std::stop_token stop) = 0;
  // Bytes waiting to be read without blocking; an error means the client is gone.
  virtual Result<std::size_t> peek() = 0;
  // Sleeps until bytes wait to be read, the client has gone, wake was signalled or timeout passed; an
  // error only when waiting itself failed (a gone client is told by the next peek).
  virtual Result<void> waitForInput(PipeWake& wake, std::chrono::milliseconds timeout) = 0;
  // Reads up to buffer.size() bytes that are waiting; 0 only when nothing was waiting.
  virtual Result<std::size_t> read(std::span<char> buffer) = 0;
  // Writes all of data, blocking until the pipe has taken it.
  virtual Result<void> write(std::string_view data) = 0;
  // Drops the current client; the instance can then wait for the next one.
  virtual void disconnect() = 0;
};

// Creates the server instance (one instance at a time; a second create while one lives fails).
Result<std::unique_ptr<PipeServer>> createPipeServer(std::string_view name);

// Client end as the plug-in uses it: non-blocking, no exceptions, no allocation.
enum class PipeStatus : std::uint8_t {
  Ok,
  WouldBlock,  // nothing could be transferred now
  Closed,      // the server closed its end (broken pipe / no data)
  Error,       // any other failure
};

struct PipeClient {
  std::intptr_t handle = -1;  // socket descriptor or HANDLE; -1 while closed
  bool open() const { return handle != -1; }
};

// Connects to an existing server and switches the client to non-blocking mode.
PipeStatus pipeConnect(std::string_view name, PipeClient& client);
// Bytes waiting to be read.
PipeStatus pipePeek(PipeClient& client, std::size_t& waiting);
// Reads up to size bytes; read is 0 with WouldBlock when nothing was there.
PipeStatus pipeRead(PipeClient& client, char* buffer, std::size_t size, std::size_t& read);
// Writes what the pipe takes now; written may be less than size.
PipeStatus pipeWrite(PipeClient& client, const char* data, std::size_t size, std::size_t& written);
void pipeClose(PipeClient& client);
// True when the server at the other end may be trusted with the game's data. Windows: the server process
// runs expectedProgram (full path, compared without regard to case). POSIX: the server runs as this user
// (the socket already lives in a folder only this user can write); expectedProgram is not used.
bool pipeServerTrusted(const PipeClient& client, const char* expectedProgram);

}  // namespace corvane::platform
