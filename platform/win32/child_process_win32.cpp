// Child processes on Windows: CreateProcessW hidden (CREATE_NO_WINDOW, SW_HIDE), with an environment
// block of its own and only the standard handles inherited; a bound child is put into the program's
// job while still suspended, so not even its first instruction runs outside the job. One pump thread per
// child writes its input and reads its output.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/child_process.h"
#include "platform/line_process.h"
#include "platform/win32/job_win32.h"

namespace corvane::platform {
namespace {

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

void closeQuietly(HANDLE& h) {
  if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  h = nullptr;
}

// Environment names compare without regard to case on Windows.
struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
  }
};

// The block CreateProcessW takes: NAME=value strings sorted by name, each ended by a null, one more null.
std::wstring environmentBlock(const ChildOptions& options) {
  std::map<std::wstring, std::wstring, NoCase> merged;
  std::vector<std::wstring> hidden;  // "=C:=C:\..." entries: kept as they are
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
      std::wstring entry(p);
      auto eq = entry.find(L'=', 1);
      if (entry[0] == L'=' || eq == std::wstring::npos) {
        hidden.push_back(entry);
        continue;
      }
      merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : options.environment) merged[widen(name)] = widen(value);
  std::wstring out;
  for (const auto& h : hidden) out += h + L'\0';
  for (const auto& [name, value] : merged) out += name + L'=' + value + L'\0';
  out += L'\0';
  return out;
}

class WinChild final : public Child {
 public:
  WinChild(HANDLE process, DWORD pid, std::size_t limit) : process_(process), pid_(pid), limit_(limit) {}
  ~WinChild() override {
    stopPump_ = true;
    // The pump ends with the child's pipes: a child whose output is read is ended first.
    if (pump_.joinable()) {
      kill();
      pump_.join();
    }
    closeQuietly(out_);
    closeQuietly(err_);
    closeQuietly(file_);
    closeQuietly(process_);
  }

  void startPump(HANDLE in, HANDLE out, HANDLE err, HANDLE file, std::string input) {
    in_ = in;
    out_ = out;
    err_ = err;
    file_ = file;
    input_ = std::move(input);
    if (in_ || out_ || err_) pump_ = std::thread([this] { pump(); });
  }

  std::int64_t pid() const override { return pid_; }

  bool wait(std::stop_token stop) override {
    HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD result;
    if (!wake) {
      result = WaitForSingleObject(process_, INFINITE);
    } else {
      std::stop_callback onStop(stop, [wake] { SetEvent(wake); });
      HANDLE both[2] = {process_, wake};
      result = WaitForMultipleObjects(2, both, FALSE, INFINITE);
      CloseHandle(wake);
    }
    if (result != WAIT_OBJECT_0) return false;
    if (pump_.joinable()) pump_.join();
    return true;
  }

  bool ended() override { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

  std::string exitError() override {
    DWORD code = 0;
    if (!ended() || !GetExitCodeProcess(process_, &code) || code == 0) return {};
    return "exit status " + std::to_string(code);
  }

  void kill() override {
    if (!ended()) TerminateProcess(process_, 1);
  }

  std::string output() override {
    std::lock_guard lock(mutex_);
    return output_;
  }
  std::string errors() override {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  void keep(std::string& into, const char* data, std::size_t n) {
    std::lock_guard lock(mutex_);
    std::size_t room = limit_ - std::min(limit_, into.size());
    into.append(data, std::min(n, room));
  }

  // The input is written on a thread of its own (a pipe write blocks), the output read here; the
  // error stream, when kept apart, on one more.
  void pump() {
    std::thread writer;
    if (HANDLE in = std::exchange(in_, nullptr)) {
      writer = std::thread([this, in]() mutable {
        std::size_t done = 0;
        while (!stopPump_ && done < input_.size()) {
          DWORD put = 0;
          DWORD n = static_cast<DWORD>(std::min<std::size_t>(input_.size() - done, 1 << 16));
          if (!WriteFile(in, input_.data() + done, n, &put, nullptr) || put == 0) break;
          done += put;
        }
        closeQuietly(in);
      });
    }
    std::thread errorReader;
    if (err_) errorReader = std::thread([this] { drain(err_, errors_); });
    if (out_) drain(out_, output_);
    if (errorReader.joinable()) errorReader.join();
    if (writer.joinable()) writer.join();
  }

  void drain(HANDLE from, std::string& into) {
    char buffer[65536];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(from, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      keep(into, buffer, got);
      if (file_) {
        std::lock_guard lock(fileMutex_);
        DWORD put = 0;
        WriteFile(file_, buffer, got, &put, nullptr);
      }
    }
  }

  HANDLE process_;
  const DWORD pid_;
  const std::size_t limit_;
  HANDLE in_ = nullptr, out_ = nullptr, err_ = nullptr, file_ = nullptr;
  std::string input_;
  std::atomic<bool> stopPump_{false};
  std::thread pump_;
  std::mutex fileMutex_;  // one writer of file_ at a time
  std::mutex mutex_;      // guards output_ and errors_
  std::string output_;
  std::string errors_;
};

}  // namespace

std::string executableName(std::string_view stem) { return std::string(stem) + ".exe"; }

bool startedHidden() {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  GetStartupInfoW(&si);
  return (si.dwFlags & STARTF_USESHOWWINDOW) && si.wShowWindow == SW_HIDE && GetConsoleWindow() == nullptr;
}

std::filesystem::path venvPython(const std::filesystem::path& venv) { return venv / "Scripts" / "python.exe"; }

Result<std::unique_ptr<Child>> startChild(const ChildOptions& options) {
  const std::string where = "can't start " + options.program.string();
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE childIn = nullptr, parentIn = nullptr, parentOut = nullptr, childOut = nullptr;
  HANDLE parentErr = nullptr, childErr = nullptr, file = nullptr, null = nullptr;
  auto cleanup = [&] {
    for (HANDLE* h : {&childIn, &parentIn, &parentOut, &childOut, &parentErr, &childErr, &file, &null})
      closeQuietly(*h);
  };
  auto failed = [&](DWORD error) -> Result<std::unique_ptr<Child>> {
    cleanup();
    return fail(where, static_cast<int>(error));
  };
  null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                     OPEN_EXISTING, 0, nullptr);
  if (null == INVALID_HANDLE_VALUE) null = nullptr;
  if (!options.outputFile.empty()) {
    file = CreateFileW(options.outputFile.c_str(), FILE_APPEND_DATA,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) file = nullptr;
  }
  if (!options.input.empty()) {
    if (!CreatePipe(&childIn, &parentIn, &inheritable, 0)) return failed(GetLastError());
    SetHandleInformation(parentIn, HANDLE_FLAG_INHERIT, 0);
  }
  if (options.capture) {
    if (!CreatePipe(&parentOut, &childOut, &inheritable, 0)) return failed(GetLastError());
    SetHandleInformation(parentOut, HANDLE_FLAG_INHERIT, 0);
    if (options.separateErrors) {
      if (!CreatePipe(&parentErr, &childErr, &inheritable, 0)) return failed(GetLastError());
      SetHandleInformation(parentErr, HANDLE_FLAG_INHERIT, 0);
    }
  }
  HANDLE stdIn = childIn ? childIn : null;
  HANDLE stdOut = childOut ? childOut : file ? file : null;
  HANDLE stdErr = childErr ? childErr : stdOut;

  // Only the standard handles are inherited, each listed once.
  std::vector<HANDLE> inherit;
  for (HANDLE h : {stdIn, stdOut, stdErr})
    if (h && std::find(inherit.begin(), inherit.end(), h) == inherit.end()) inherit.push_back(h);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string attributes(size, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  bool listed = !inherit.empty() && InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                          inherit.size() * sizeof(HANDLE), nullptr, nullptr);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = stdIn;
  si.StartupInfo.hStdOutput = stdOut;
  si.StartupInfo.hStdError = stdErr;
  if (listed) si.lpAttributeList = list;

  std::wstring line = widen(commandLineOf({options.program, options.arguments}));
  std::wstring environment = environmentBlock(options);
  std::wstring dir = options.workingDirectory.wstring();
  std::wstring program = options.program.wstring();
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP |
                (listed ? EXTENDED_STARTUPINFO_PRESENT : 0) | (options.bindToProgram ? CREATE_SUSPENDED : 0);
  PROCESS_INFORMATION pi{};
  BOOL started =
      CreateProcessW(options.program.has_parent_path() ? program.c_str() : nullptr, line.data(), nullptr, nullptr, TRUE,
                     flags, environment.data(), dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo, &pi);
  DWORD error = GetLastError();
  if (listed) DeleteProcThreadAttributeList(list);
  if (!started) return failed(error);
  if (options.bindToProgram) {
    if (HANDLE job = win32::programJob()) AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
  }
  CloseHandle(pi.hThread);
  auto made = std::make_unique<WinChild>(pi.hProcess, pi.dwProcessId, options.captureLimit);
  HANDLE keepIn = parentIn, keepOut = parentOut, keepErr = parentErr;
  HANDLE keepFile = options.capture ? file : nullptr;
  parentIn = parentOut = parentErr = nullptr;
  if (keepFile) file = nullptr;
  cleanup();
  made->startPump(keepIn, keepOut, keepErr, keepFile, options.input);
  return std::unique_ptr<Child>(std::move(made));
}

}  // namespace corvane::platform
