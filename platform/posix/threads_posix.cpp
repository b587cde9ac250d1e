// Stack dumps on POSIX: each thread is asked by a signal to record its own return addresses; the
// dumping thread then turns them into text. backtrace() is primed once so that the handler does not
// load the unwinder (which allocates) inside a signal.
#include <cxxabi.h>
#include <dirent.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/threads.h"

namespace corvane::platform {
namespace {

constexpr int kMaxFrames = 48;

// The one request in flight; dumps are serialised by dumpMutex.
std::mutex dumpMutex;
// The thread id asked to answer, 0 for none. The handler compares it with its own id, so a signal
// landing in another thread records nothing.
std::atomic<pid_t> target{0};
// Stored with release after frames and frameCount are written, so the acquire load in
// dumpThreadStacks that sees 1 also sees the whole trace.
std::atomic<int> answered{0};
void* frames[kMaxFrames];
int frameCount = 0;

pid_t currentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void onDumpSignal(int) {
  // The signal can land between a failed call and the interrupted code's look at errno, so the
  // value is put back at the end.
  int saved = errno;
  if (target.load(std::memory_order_acquire) == currentTid()) {
    frameCount = ::backtrace(frames, kMaxFrames);
    answered.store(1, std::memory_order_release);
  }
  errno = saved;
}

// A function rather than a constant, because the C library settles SIGRTMIN at run time.
int dumpSignal() { return SIGRTMIN + 4; }

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* prime[2];
    ::backtrace(prime, 2);
    struct sigaction action {};
    action.sa_handler = onDumpSignal;
    // Restartable system calls cut short by the dump signal resume instead of failing with EINTR;
    // sleeps and polls still end early.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(dumpSignal(), &action, nullptr);
  });
}

std::string threadName(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// "binary(mangled+0x12) [0x...]" becomes "binary(demangled+0x12) [0x...]".
std::string demangleLine(const char* symbol) {
  std::string text = symbol;
  auto open = text.find('(');
  // The search starts at the parenthesis so that a plus in the path is passed over: in
  // "lib+x(_Z1fv+0x12)" open is 5 and plus is 11, which leaves "_Z1fv".
  auto plus = text.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return text;
  std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  // Plain C names are not mangled, so demangling them fails and the line stays as it was.
  if (status == 0 && plain) {
    text = text.substr(0, open + 1) + plain + text.substr(plus);
  }
  std::free(plain);
  return text;
}

void appendFrames(std::string& out, void* const* addresses, int count) {
  // The result is one allocated block holding the strings too, hence the single free below. It is
  // null when memory runs out, and the raw addresses are printed instead.
  char** symbols = ::backtrace_symbols(addresses, count);
  for (int i = 0; i < count; ++i) {
    out += "  #" + std::to_string(i) + " ";
    if (symbols) {
      out += demangleLine(symbols[i]);
    } else {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%p", addresses[i]);
      out += buffer;
    }
    out += '\n';
  }
  std::free(symbols);
}

std::vector<pid_t> listThreads() {
  std::vector<pid_t> tids;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (dirent* entry = ::readdir(dir)) {
      // Skips the "." and ".." entries; the others are named by thread id.
      if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') tids.push_back(std::atoi(entry->d_name));
    }
    ::closedir(dir);
  }
  return tids;
}

}  // namespace

std::chrono::nanoseconds thisThreadCpuTime() {
  timespec t{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return {};
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

void nameThisThread(std::string_view name) {
  char buffer[16];
  // Linux refuses names over 16 bytes, terminator included, rather than cutting them, so at most
  // 15 bytes are kept.
  std::size_t n = std::min<std::size_t>(name.size(), sizeof buffer - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  ::pthread_setname_np(::pthread_self(), buffer);
}

std::string dumpThreadStacks(std::size_t limit) {
  std::lock_guard lock(dumpMutex);
  installHandler();
  std::string out;
  pid_t self = currentTid();
  for (pid_t tid : listThreads()) {
    // Checked only between threads: one thread's block may run past the limit, and the resize at
    // the end trims it.
    if (out.size() >= limit) break;
    out += "thread " + std::to_string(tid) + " (" + threadName(tid) + ")" + (tid == self ? " [dumping]" : "") + ":\n";
    if (tid == self) {
      void* own[kMaxFrames];
      appendFrames(out, own, ::backtrace(own, kMaxFrames));
      continue;
    }
    // Cleared before target is published, so an answer to an earlier request is not taken for this
    // thread's.
    answered.store(0, std::memory_order_relaxed);
    target.store(tid, std::memory_order_release);
    // Fails when the thread has ended since it was listed.
    if (::syscall(SYS_tgkill, ::getpid(), tid, dumpSignal()) != 0) {
      target.store(0, std::memory_order_release);
      out += "  (gone)\n";
      continue;
    }
    // A thread stuck in the kernel without signals may never answer; give each 200 ms.
    bool done = false;
    for (int i = 0; i < 200 && !done; ++i) {
      done = answered.load(std::memory_order_acquire) != 0;
      if (!done) {
        timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
      }
    }
    target.store(0, std::memory_order_release);
    if (done) {
      void* copy[kMaxFrames];
      int count = frameCount;
      std::memcpy(copy, frames, sizeof(void*) * static_cast<std::size_t>(count));
      appendFrames(out, copy, count);
    } else {
      out += "  (no answer)\n";
    }
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace corvane::platform
