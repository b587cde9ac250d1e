// Stack dumps on Windows: every other thread of the process is suspended in turn, its registers read
// and its stack unwound from the x64 unwind tables; nothing is allocated while a thread is suspended,
// since it may hold the heap lock.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/threads.h"

namespace corvane::platform {
namespace {

constexpr int kMaxFrames = 48;
std::mutex dumpMutex;

bool readable(DWORD64 address) {
  MEMORY_BASIC_INFORMATION info{};
  if (!VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info)) return false;
  constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                              PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return info.State == MEM_COMMIT && (info.Protect & kReadable) && !(info.Protect & PAGE_GUARD);
}

// Walks the stack from context; stops at the first frame that does not look sound, since a wrong
// step would read memory that is not there.
int unwind(CONTEXT context, DWORD64* out, int max) {
  int count = 0;
  while (count < max && context.Rip) {
    DWORD64 previousSp = context.Rsp;
    out[count++] = context.Rip;
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
    if (!function) {
      // A leaf function: the return address is on top of the stack.
      if (!context.Rsp || !readable(context.Rsp)) break;
      context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
      context.Rsp += 8;
      continue;
    }
    void* handlerData = nullptr;
    DWORD64 establisher = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &establisher,
                     nullptr);
    if (context.Rsp <= previousSp) break;  // the stack only grows back towards its base
  }
  return count;
}

void appendFrames(std::string& out, const DWORD64* frames, int count) {
  for (int i = 0; i < count; ++i) {
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(frames[i]), &module) &&
        module) {
      GetModuleFileNameA(module, name, sizeof name);
    }
    const char* base = name;
    for (const char* p = name; *p; ++p)
      if (*p == '\\' || *p == '/') base = p + 1;
    char line[MAX_PATH + 64];
    std::snprintf(line, sizeof line, "  #%d %s+0x%llx\n", i, base,
                  static_cast<unsigned long long>(frames[i] - reinterpret_cast<DWORD64>(module)));
    out += line;
  }
}

}  // namespace

std::chrono::nanoseconds thisThreadCpuTime() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return {};
  auto ticks = [](const FILETIME& f) { return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return std::chrono::nanoseconds(100 * (ticks(kernel) + ticks(user)));  // counted in 100 ns
}

void nameThisThread(std::string_view name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!set) return;
  std::wstring wide(name.begin(), name.end());
  set(GetCurrentThread(), wide.c_str());
}

std::string dumpThreadStacks(std::size_t limit) {
  std::lock_guard lock(dumpMutex);
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD pid = GetCurrentProcessId();
    for (BOOL ok = Thread32First(snapshot, &entry); ok; ok = Thread32Next(snapshot, &entry))
      if (entry.th32OwnerProcessID == pid) ids.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
  }
  std::string out;
  DWORD self = GetCurrentThreadId();
  DWORD64 frames[kMaxFrames];
  for (DWORD id : ids) {
    if (out.size() >= limit) break;
    out += "thread " + std::to_string(id) + (id == self ? " [dumping]" : "") + ":\n";
    int count = 0;
    if (id == self) {
      CONTEXT context{};
      RtlCaptureContext(&context);
      count = unwind(context, frames, kMaxFrames);
    } else {
      HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, id);
      if (!thread) {
        out += "  (not accessible)\n";
        continue;
      }
      if (SuspendThread(thread) != static_cast<DWORD>(-1)) {
        CONTEXT context{};
        context.ContextFlags = CONTEXT_FULL;
        if (GetThreadContext(thread, &context)) count = unwind(context, frames, kMaxFrames);
        ResumeThread(thread);
      }
      CloseHandle(thread);
    }
    appendFrames(out, frames, count);
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace corvane::platform
