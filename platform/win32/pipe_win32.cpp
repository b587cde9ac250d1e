#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/pipe.h"

namespace corvane::platform {
namespace {

constexpr DWORD kBufferBytes = 1'048'576;

std::wstring widePipePath(std::string_view name) {
  return L"\\\\.\\pipe\\" + std::wstring(name.begin(), name.end());
}

Error winError(const char* what) {
  DWORD code = GetLastError();
  return Error{std::string(what) + " failed (error " + std::to_string(code) + ")", static_cast<int>(code)};
}

// The instance is opened for overlapped I/O only so that waiting for a client can be cancelled;
// reads and writes still complete before they return.
class Win32PipeServer final : public PipeServer {
 public:
  Win32PipeServer(HANDLE pipe, HANDLE event) : pipe_(pipe), event_(event) {}
  ~Win32PipeServer() override {
    DisconnectNamedPipe(pipe_);
    CloseHandle(pipe_);
    CloseHandle(event_);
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

  Result<std::size_t> peek() override {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr)) return std::unexpected(winError("PeekNamedPipe"));
    return static_cast<std::size_t>(available);
  }

  Result<std::size_t> read(std::span<char> buffer) override {
    auto waiting = peek();
    if (!waiting) return std::unexpected(waiting.error());
    if (*waiting == 0) return std::size_t{0};
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), *waiting)), got = 0;
    OVERLAPPED ov{};
    ov.hEvent = event_;
    ResetEvent(event_);
    if (!ReadFile(pipe_, buffer.data(), want, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING)
      return std::unexpected(winError("ReadFile"));
    if (!GetOverlappedResult(pipe_, &ov, &got, TRUE)) return std::unexpected(winError("ReadFile"));
    return static_cast<std::size_t>(got);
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

  void disconnect() override { DisconnectNamedPipe(pipe_); }

 private:
  HANDLE pipe_;
  HANDLE event_;
};

}  // namespace

std::string pipePath(std::string_view name) { return "\\\\.\\pipe\\" + std::string(name); }

Result<std::unique_ptr<PipeServer>> createPipeServer(std::string_view name) {
  HANDLE pipe = CreateNamedPipeW(widePipePath(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, kBufferBytes, kBufferBytes,
                                 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return std::unexpected(winError("CreateNamedPipe"));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) {
    auto error = winError("CreateEvent");
    CloseHandle(pipe);
    return std::unexpected(error);
  }
  return std::unique_ptr<PipeServer>(std::make_unique<Win32PipeServer>(pipe, event));
}

}  // namespace corvane::platform
