#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/pipe.h"

namespace corvane::platform {
namespace {

constexpr DWORD kBufferBytes = 1'048'576;

std::wstring widePipePath(std::string_view name) { return L"\\\\.\\pipe\\" + std::wstring(name.begin(), name.end()); }

Error winError(const char* what) {
  DWORD code = GetLastError();
  return Error{std::string(what) + " failed (error " + std::to_string(code) + ")", static_cast<int>(code)};
}

class Win32PipeWake final : public PipeWake {
 public:
  explicit Win32PipeWake(HANDLE event) : event_(event) {}
  ~Win32PipeWake() override { CloseHandle(event_); }
  void signal() override { SetEvent(event_); }
  HANDLE event() const { return event_; }

 private:
  HANDLE event_;  // auto-reset: a wait that sees it clears it
};

// The instance is opened for overlapped I/O so that waiting for a client can be cancelled and so that
// waiting for input can end on a wake. Reads and writes still complete before they return. A wait for
// input keeps a one-byte read pending; the byte it reads is handed out first by the next read.
class Win32PipeServer final : public PipeServer {
 public:
  Win32PipeServer(HANDLE pipe, HANDLE event, HANDLE readEvent) : pipe_(pipe), event_(event), readEvent_(readEvent) {}
  ~Win32PipeServer() override {
    cancelRead();
    DisconnectNamedPipe(pipe_);
    CloseHandle(pipe_);
    CloseHandle(event_);
    CloseHandle(readEvent_);
  }

  Result<bool> waitForClient(std::stop_token stop) override {
    OVERLAPPED ov{};
    ov.hEvent = event_;
    ResetEvent(event_);
    if (ConnectNamedPipe(pipe_, &ov)) return true;
    DWORD err = GetLastError();
    if (err == ERROR_PIPE_CONNECTED) return true;  // the client came first
    if (err != ERROR_IO_PENDING) return std::unexpected(winError("ConnectNamedPipe"));
    while (!stop.stop_requested()) {
      DWORD r = WaitForSingleObject(event_, 50);
      if (r == WAIT_OBJECT_0) {
        DWORD ignored;
        if (GetOverlappedResult(pipe_, &ov, &ignored, FALSE)) return true;
        return std::unexpected(winError("ConnectNamedPipe"));
      }
    }
    CancelIoEx(pipe_, &ov);
    DWORD ignored;
    GetOverlappedResult(pipe_, &ov, &ignored, TRUE);
    return false;
  }

  Result<void> waitForInput(PipeWake& wake, std::chrono::milliseconds timeout) override {
    if (!stashed_ && !reading_ && !gone_) {
      readOv_ = OVERLAPPED{};
      readOv_.hEvent = readEvent_;
      ResetEvent(readEvent_);
      if (ReadFile(pipe_, &stash_, 1, nullptr, &readOv_) || GetLastError() == ERROR_IO_PENDING) reading_ = true;
      else gone_ = true;  // told by the next peek
    }
    if (reading_) {
      HANDLE handles[2] = {readEvent_, static_cast<Win32PipeWake&>(wake).event()};
      DWORD r = WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(timeout.count()));
      if (r == WAIT_FAILED) return std::unexpected(winError("WaitForMultipleObjects"));
      finishRead();
    }
    return {};
  }

  Result<std::size_t> peek() override {
    finishRead();
    if (gone_) return std::unexpected(Error{"the client has gone", ERROR_BROKEN_PIPE});
    // While the one-byte read is pending, bytes that come go to it first: reading past it would hand
    // them out of order. The wait for input ends as soon as it completes.
    if (reading_) return std::size_t{0};
    DWORD available = 0;
    if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr))
      return std::unexpected(winError("PeekNamedPipe"));
    return static_cast<std::size_t>(available) + (stashed_ ? 1 : 0);
  }

  Result<std::size_t> read(std::span<char> buffer) override {
    auto waiting = peek();
    if (!waiting) return std::unexpected(waiting.error());
    if (*waiting == 0 || buffer.empty()) return std::size_t{0};
    std::size_t first = 0;
    if (stashed_) {
      buffer[0] = stash_;
      stashed_ = false;
      first = 1;
      buffer = buffer.subspan(1);
      if (--*waiting == 0 || buffer.empty()) return first;
    }
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), *waiting)), got = 0;
    OVERLAPPED ov{};
    ov.hEvent = event_;
    ResetEvent(event_);
    if (!ReadFile(pipe_, buffer.data(), want, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING)
      return std::unexpected(winError("ReadFile"));
    if (!GetOverlappedResult(pipe_, &ov, &got, TRUE)) return std::unexpected(winError("ReadFile"));
    return first + static_cast<std::size_t>(got);
  }

  Result<void> write(std::string_view data) override {
    while (!data.empty()) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 0x10000000)), written = 0;
      OVERLAPPED ov{};
      ov.hEvent = event_;
      ResetEvent(event_);
      if (!WriteFile(pipe_, data.data(), chunk, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING)
        return std::unexpected(winError("WriteFile"));
      if (!GetOverlappedResult(pipe_, &ov, &written, TRUE)) return std::unexpected(winError("WriteFile"));
      data.remove_prefix(written);
    }
    return {};
  }

  void disconnect() override {
    cancelRead();
    stashed_ = gone_ = false;
    DisconnectNamedPipe(pipe_);
  }

 private:
  // Takes the pending one-byte read's outcome once it has completed; never waits.
  void finishRead() {
    if (!reading_) return;
    DWORD got = 0;
    if (GetOverlappedResult(pipe_, &readOv_, &got, FALSE)) {
      reading_ = false;
      stashed_ = got == 1;
    } else if (GetLastError() != ERROR_IO_INCOMPLETE) {
      reading_ = false;
      gone_ = true;
    }
  }
  void cancelRead() {
    if (!reading_) return;
    CancelIoEx(pipe_, &readOv_);
    DWORD ignored;
    GetOverlappedResult(pipe_, &readOv_, &ignored, TRUE);
    reading_ = false;
  }

  HANDLE pipe_;
  HANDLE event_;
  HANDLE readEvent_;  // the pending one-byte read's
  OVERLAPPED readOv_{};
  bool reading_ = false;  // the one-byte read is pending
  bool stashed_ = false;  // stash_ holds a byte read and not yet handed out
  bool gone_ = false;     // the one-byte read failed: the client has gone
  char stash_ = 0;
};

}  // namespace

std::string pipePath(std::string_view name) { return "\\\\.\\pipe\\" + std::string(name); }

Result<std::unique_ptr<PipeWake>> createPipeWake() {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!event) return std::unexpected(winError("CreateEvent"));
  return std::unique_ptr<PipeWake>(std::make_unique<Win32PipeWake>(event));
}

Result<std::unique_ptr<PipeServer>> createPipeServer(std::string_view name) {
  HANDLE pipe =
      CreateNamedPipeW(widePipePath(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, kBufferBytes, kBufferBytes, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return std::unexpected(winError("CreateNamedPipe"));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE readEvent = event ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
  if (!readEvent) {
    auto error = winError("CreateEvent");
    if (event) CloseHandle(event);
    CloseHandle(pipe);
    return std::unexpected(error);
  }
  return std::unique_ptr<PipeServer>(std::make_unique<Win32PipeServer>(pipe, event, readEvent));
}

}  // namespace corvane::platform
