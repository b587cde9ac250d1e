/*
 * Starts child processes, watches processes for their end and ties children to this program's
 * lifetime. spawnProcess builds a command line, launches it and, if options.endWithProgram is set,
 * hands the new process id to bindToProgram, which adds the child to the job from
 * win32::programJob. That single job is created on first use under jobMutex and stays open until
 * the program ends, when the system ends its members too. Watching is separate: watchProcess opens
 * a handle that a HandleWatch then owns, for blocking waits or a quick poll.
 */
#include <windows.h>

#include <mutex>
#include <stop_token>
#include <string>

#include "platform/process.h"
#include "platform/win32/job_win32.h"

namespace corvane::platform {
namespace {

// Owns the process handle. A process object stays signalled after exit, so ended() keeps answering
// true however late it is asked.
class HandleWatch final : public ProcessWatch {
 public:
  explicit HandleWatch(HANDLE h) : handle_(h) {}
  ~HandleWatch() override { CloseHandle(handle_); }
  bool waitForExit(std::stop_token stop) override {
    // The stop wakes the wait through an event of its own.
    HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!wake) return WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0;
    DWORD result;
    {
      // The inner block destroys the callback before wake is closed. Its destructor waits for a
      // callback running on another thread, so SetEvent cannot hit a closed handle. If stop was
      // already requested, the callback runs right here and the wait returns at once.
      std::stop_callback onStop(stop, [wake] { SetEvent(wake); });
      // When both are signalled the lower index is returned, so an exit that coincides with a stop
      // still counts as an exit.
      HANDLE both[2] = {handle_, wake};
      result = WaitForMultipleObjects(2, both, FALSE, INFINITE);
    }
    CloseHandle(wake);
    return result == WAIT_OBJECT_0;
  }
  bool ended() override { return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }

 private:
  HANDLE handle_;
};

std::mutex jobMutex;  // guards job
HANDLE job = nullptr;

// Converts UTF-8 in two passes: the first call only counts the UTF-16 units needed, the second
// fills the string. Empty input returns early because MultiByteToWideChar rejects a length of
// zero.
std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// Quotes one argument the way CommandLineToArgvW reads it back.
std::wstring quoteArgument(const std::wstring& a) {
  // An empty argument must be quoted too, or it would vanish from the command line.
  if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++slashes;
    } else if (c == L'"') {
      out.append(slashes * 2 + 1, L'\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    out += c;
  }
  out.append(slashes, L'\\');
  out += L'"';
  return out;
}

}  // namespace

std::int64_t currentProcessId() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

Result<std::unique_ptr<ProcessWatch>> watchProcess(std::int64_t pid) {
  if (pid <= 0) return fail("no such process");
  // SYNCHRONIZE is the only right that waiting on the handle needs.
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!h) return fail("can't open the process", static_cast<int>(GetLastError()));
  return std::unique_ptr<ProcessWatch>(std::make_unique<HandleWatch>(h));
}

Result<std::int64_t> spawnProcess(const SpawnOptions& options) {
  std::wstring line = quoteArgument(options.program.wstring());
  for (const auto& a : options.arguments) line += L" " + quoteArgument(widen(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  DWORD flags = 0;
  if (options.newProcessGroup) flags |= CREATE_NEW_PROCESS_GROUP;
  if (options.hideConsole) flags |= CREATE_NO_WINDOW;
  std::wstring dir = options.workingDirectory.wstring();
  // CreateProcessW may write into the command line, hence the mutable line.data(). Passing the
  // program separately as well means that it is not searched for by parsing that line.
  if (!CreateProcessW(options.program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &si, &pi))
    return fail("can't start " + options.program.string(), static_cast<int>(GetLastError()));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (options.endWithProgram) bindToProgram(pi.dwProcessId);
  return static_cast<std::int64_t>(pi.dwProcessId);
}

namespace win32 {

// Returns the shared job, or null if it can't be created. The lock keeps two first callers from
// making two jobs. Callers must not close the handle: with kill-on-close set, closing the last one
// ends every process in the job.
HANDLE programJob() {
  std::lock_guard lock(jobMutex);
  if (!job) {
    HANDLE created = CreateJobObjectW(nullptr, nullptr);
    if (!created) return nullptr;  // the next call tries again
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;  // 0x2000
    SetInformationJobObject(created, JobObjectExtendedLimitInformation, &info, sizeof info);
    job = created;  // never closed: the system closes it when the program ends
  }
  return job;
}

}  // namespace win32

void bindToProgram(std::int64_t pid) {
  if (pid <= 0) return;
  HANDLE j = win32::programJob();
  if (!j) return;
  // These are the two rights that AssignProcessToJobObject requires. Membership outlasts this
  // handle, so it can be closed straight afterwards.
  HANDLE child = OpenProcess(PROCESS_TERMINATE | PROCESS_SET_QUOTA, FALSE, static_cast<DWORD>(pid));
  if (!child) return;
  AssignProcessToJobObject(j, child);
  CloseHandle(child);
}

}  // namespace corvane::platform
