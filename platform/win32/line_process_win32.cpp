#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/line_process.h"
#include "platform/process.h"

namespace corvane::platform {
namespace {

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// Quotes one argument the way CommandLineToArgvW reads it back.
std::string quoteArgument(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
  std::string out = "\"";
  std::size_t slashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++slashes;
    } else if (c == '"') {
      out.append(slashes * 2 + 1, '\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    out += c;
  }
  out.append(slashes, '\\');
  out += '"';
  return out;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && std::strchr(" \t\r\n", s.front())) s.remove_prefix(1);
  while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.remove_suffix(1);
  return std::string(s);
}

// A blocking ReadFile on an anonymous pipe cannot wait with a limit, so one reader thread per helper
// collects its output; readLine waits on it with the limit.
class WinLineProcess final : public LineProcess {
 public:
  WinLineProcess(HANDLE process, DWORD pid, HANDLE in, HANDLE out) : process_(process), pid_(pid), in_(in), out_(out) {
    reader_ = std::thread([this] { readAll(); });
  }
  ~WinLineProcess() override { kill(); }

  Result<void> writeLine(std::string_view line) override {
    if (!in_) return fail("the helper has ended");
    std::string text(line);
    text += '\n';
    DWORD written = 0;
    if (!WriteFile(in_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written != text.size())
      return fail("write to the helper failed", static_cast<int>(GetLastError()));
    return {};
  }

  Result<std::string> readLine(std::chrono::milliseconds limit) override {
    std::unique_lock lock(mutex_);
    bool ready = cv_.wait_for(lock, limit, [&] { return buffer_.find('\n') != std::string::npos || ended_; });
    if (auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = trimmed(std::string_view(buffer_).substr(0, end));
      buffer_.erase(0, end + 1);
      return line;
    }
    if (!ready) return fail(std::string(kLineTimedOut));
    if (!buffer_.empty()) {
      std::string line = trimmed(buffer_);
      buffer_.clear();
      return line;
    }
    return fail("the helper has ended");
  }

  void kill() override {
    if (process_) TerminateProcess(process_, 1);
    if (in_) CloseHandle(in_);
    in_ = nullptr;
    if (reader_.joinable()) reader_.join();  // the pipe breaks once the helper has ended
    if (out_) CloseHandle(out_);
    out_ = nullptr;
    if (process_) {
      WaitForSingleObject(process_, 5000);
      CloseHandle(process_);
      process_ = nullptr;
    }
  }

  std::int64_t pid() const override { return pid_; }

 private:
  void readAll() {
    char chunk[4096];
    for (;;) {
      DWORD got = 0;
      // A write of no bytes reads as no bytes; only a failed read (the broken pipe) is the end.
      if (!ReadFile(out_, chunk, sizeof chunk, &got, nullptr)) break;
      if (got == 0) continue;
      std::lock_guard lock(mutex_);
      buffer_.append(chunk, got);
      cv_.notify_all();
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    cv_.notify_all();
  }

  HANDLE process_;
  DWORD pid_;
  HANDLE in_;
  HANDLE out_;
  std::mutex mutex_;  // guards buffer_ and ended_
  std::condition_variable cv_;
  std::string buffer_;
  bool ended_ = false;
  std::thread reader_;  // joined by kill()
};

}  // namespace

std::string commandLineOf(const LineProcessOptions& options) {
  std::string line = quoteArgument(options.program.string());
  for (const auto& a : options.arguments) line += " " + quoteArgument(a);
  return line;
}

Result<std::unique_ptr<LineProcess>> startLineProcess(const LineProcessOptions& options) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE childIn = nullptr, parentIn = nullptr, parentOut = nullptr, childOut = nullptr;
  if (!CreatePipe(&childIn, &parentIn, &sa, 0)) return fail("can't make a pipe", static_cast<int>(GetLastError()));
  if (!CreatePipe(&parentOut, &childOut, &sa, 0)) {
    CloseHandle(childIn);
    CloseHandle(parentIn);
    return fail("can't make a pipe", static_cast<int>(GetLastError()));
  }
  SetHandleInformation(parentIn, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(parentOut, HANDLE_FLAG_INHERIT, 0);
  HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);

  // Only the three standard handles are inherited.
  HANDLE inherit[3] = {childIn, childOut, null != INVALID_HANDLE_VALUE ? null : childOut};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string attributes(size, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  bool listed = InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                          (inherit[2] == childOut ? 2 : 3) * sizeof(HANDLE), nullptr, nullptr);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = childIn;
  si.StartupInfo.hStdOutput = childOut;
  si.StartupInfo.hStdError = inherit[2];
  if (listed) si.lpAttributeList = list;
  PROCESS_INFORMATION pi{};
  std::wstring line = widen(commandLineOf(options));
  DWORD flags = CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  // No application name: a bare program name is looked up the system's way.
  BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si.StartupInfo, &pi);
  DWORD error = GetLastError();
  if (listed) DeleteProcThreadAttributeList(list);
  CloseHandle(childIn);
  CloseHandle(childOut);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) {
    CloseHandle(parentIn);
    CloseHandle(parentOut);
    return fail("can't start " + options.program.string(), static_cast<int>(error));
  }
  CloseHandle(pi.hThread);
  bindToProgram(pi.dwProcessId);
  return std::unique_ptr<LineProcess>(
      std::make_unique<WinLineProcess>(pi.hProcess, pi.dwProcessId, parentIn, parentOut));
}

}  // namespace corvane::platform
