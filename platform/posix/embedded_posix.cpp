// In-process services for the plug-in on POSIX: fixed buffers, no allocation of ours, no exceptions.
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/embedded.h"
#include "platform/posix/desktop_posix.h"

extern char** environ;

namespace corvane::platform {

const char kPathSeparator = '/';
const char* const kProgramFileName = "Corvane";

// A clock that setting the time of day doesn't move, so only differences between two readings mean
// anything. A reading of 2 s and 345,678,901 ns gives 2000 + 345 = 2345.
std::uint64_t tickMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u;
}

std::uint32_t processId() { return static_cast<std::uint32_t>(::getpid()); }

bool executablePath(char* out, std::size_t size) {
  if (size == 0) return false;
  ssize_t n = ::readlink("/proc/self/exe", out, size - 1);
  // readlink cuts a long path silently and adds no terminator. A result that fills all size - 1
  // bytes may have been cut, so it is refused: with size 16, 14 bytes pass and 15 fail.
  if (n <= 0 || static_cast<std::size_t>(n) >= size - 1) return false;
  out[n] = '\0';
  return true;
}

bool moduleFolder(const void* address, char* out, std::size_t size) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || !info.dli_fname) return false;
  char full[PATH_MAX];
  // Links are resolved first, so the answer is the folder where the file really lies, not the one
  // holding a link to it. realpath needs a buffer of PATH_MAX bytes.
  if (!::realpath(info.dli_fname, full)) return false;
  char* slash = std::strrchr(full, '/');
  if (!slash) return false;
  std::size_t length = static_cast<std::size_t>(slash - full) + 1;
  if (length + 1 > size) return false;
  std::memcpy(out, full, length);
  out[length] = '\0';
  return true;
}

bool fileExists(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool folderExists(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir fails when the path exists, so a folder already there is turned into success, while a
// plain file of that name still fails. Missing parents are not made.
bool makeFolder(const char* path) { return ::mkdir(path, 0755) == 0 || folderExists(path); }

bool copyFileIfAbsent(const char* from, const char* to) {
  int in = ::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_EXCL makes the check and the creation one step: an existing file is never opened or changed,
  // and the answer is then false.
  int out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buffer[16384];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 || ::write(out, buffer, static_cast<std::size_t>(n)) != n) {
      ok = false;
      break;
    }
  }
  ::close(in);
  ::close(out);
  // A partial copy left behind would count as present and make each later call fail at O_EXCL.
  if (!ok) ::unlink(to);
  return ok;
}

// The old content goes as soon as the file opens, so a failed write leaves only the bytes written
// so far. A length of 0 leaves an empty file and returns true.
bool writeWholeFile(const char* path, const char* data, std::size_t length) {
  int out = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return false;
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(out, data + done, length - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(out);
  return done == length;
}

// Fills out with at most size bytes and adds no terminator, so the caller must go by the returned
// count. 0 stands for an empty file as well as one that can't be opened.
std::size_t readFileStart(const char* path, char* out, std::size_t size) {
  int in = ::open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(in, out + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(in);
  return done;
}

bool windowsFolder(char*, std::size_t) { return false; }

bool startProgram(const char* program, const char* const* arguments, std::size_t count, const char* workingFolder) {
  constexpr std::size_t kMaxArguments = 15;
  if (count > kMaxArguments) return false;
  // Two slots beyond the arguments: the program's name in front and the closing null, so 15
  // arguments fill all 17.
  char* argv[kMaxArguments + 2];
  argv[0] = const_cast<char*>(program);
  for (std::size_t i = 0; i < count; ++i) argv[i + 1] = const_cast<char*>(arguments[i]);
  argv[count + 1] = nullptr;

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  if (::posix_spawnattr_init(&attributes) != 0) return false;
  if (::posix_spawn_file_actions_init(&actions) != 0) {
    ::posix_spawnattr_destroy(&attributes);
    return false;
  }
  // A new process group, default signal handling and nothing inherited but the standard streams.
  sigset_t all;
  ::sigfillset(&all);
  // Blocked signals stay blocked across exec; without an empty mask the new program would keep
  // those of the calling thread.
  sigset_t none;
  ::sigemptyset(&none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (workingFolder && *workingFolder) ::posix_spawn_file_actions_addchdir_np(&actions, workingFolder);
  pid_t pid = 0;
  // The program is taken as a path, with no search of PATH. True says that it started, nothing
  // about how it ends.
  int r = ::posix_spawn(&pid, program, &actions, &attributes, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  return r == 0;
}

bool isReadableRange(const void* address, std::size_t size) {
  auto start = reinterpret_cast<std::uintptr_t>(address);
  if (size == 0) return true;
  // A range that runs past the top of the address space wraps round to a small end address.
  if (start + size < start) return false;
  // The kernel copies the bytes to a scratch buffer and reports a fault as EFAULT instead of a signal.
  char scratch[4096];
  std::size_t done = 0;
  while (done < size) {
    // Goes through the range in pieces of the scratch buffer's size: 10,000 bytes are checked as
    // 4096, 4096 and 1808.
    std::size_t chunk = size - done < sizeof scratch ? size - done : sizeof scratch;
    iovec local{scratch, chunk};
    iovec remote{reinterpret_cast<void*>(start + done), chunk};
    ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    // A count below the chunk means that the range stops being readable partway through it.
    if (n != static_cast<ssize_t>(chunk)) return false;
    done += chunk;
  }
  return true;
}

bool gameWindowInFront() { return simulatedGameInFront(); }

bool moduleLoaded(const char* fileName) {
  struct Search {
    const char* name;
    bool found;
  } search{fileName, false};
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const char* path = info->dlpi_name ? info->dlpi_name : "";
        // The name is compared without its folder, exactly and with case. The main program is
        // listed under an empty name, so asking for its file name doesn't find it.
        const char* base = std::strrchr(path, '/');
        base = base ? base + 1 : path;
        if (std::strcmp(base, s->name) == 0) s->found = true;
        // A non-zero return ends the walk at the first match.
        return s->found ? 1 : 0;
      },
      &search);
  return search.found;
}

// Loaded for the rest of the process: nothing keeps the handle, and nothing unloads it.
bool loadLibrary(const char* path) { return ::dlopen(path, RTLD_NOW | RTLD_LOCAL) != nullptr; }

// RTLD_NOLOAD answers only a library that is loaded already; the reference it takes is given back.
void* loadedModuleExport(const char* fileName, const char* exportName) {
  struct Search {
    const char* name;
    const char* path;
  } search{fileName, nullptr};
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        const char* path = info->dlpi_name ? info->dlpi_name : "";
        const char* base = std::strrchr(path, '/');
        base = base ? base + 1 : path;
        if (std::strcmp(base, s->name) != 0) return 0;
        // The loader's own full path is kept, so that dlopen finds this loaded copy instead of
        // searching for the bare name.
        s->path = path;
        return 1;
      },
      &search);
  if (!search.path) return nullptr;
  void* handle = ::dlopen(search.path, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return nullptr;
  // Null also when the library has no such export. The address holds only while something else
  // keeps the library loaded.
  void* address = ::dlsym(handle, exportName);
  ::dlclose(handle);
  return address;
}

void* moduleHandleOf(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0) return nullptr;
  // The address where the module is loaded, which identifies it but is not a handle that dlsym or
  // dlclose accepts.
  return info.dli_fbase;
}

void** threadLocalStorageArray() { return nullptr; }

}  // namespace corvane::platform
