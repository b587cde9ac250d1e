/*
 * Works out the program's own folder, the user's documents and a per-user runtime folder from
 * /proc and the environment. ensureRuntimeFolder goes further: it creates the folder that
 * runtimeFolder names, then checks what is really there, and returns a path or an error.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/posix/runtime_folder.h"

namespace corvane::platform {

std::filesystem::path executableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

std::filesystem::path documentsFolder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return std::filesystem::path(home) / "Documents";
}

std::filesystem::path runtimeFolder() {
  // An empty variable counts as unset. privateSocketPath repeats this order, and a client finds
  // the server's socket only while the two agree.
  if (const char* dir = std::getenv("CORVANE_RUNTIME_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::filesystem::path(xdg) / "corvane";
  return std::filesystem::path("/tmp") / ("corvane-" + std::to_string(::getuid()));
}

namespace posix {

Result<std::filesystem::path> ensureRuntimeFolder() {
  auto dir = runtimeFolder();
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  // mkdir sets the mode at creation. An existing folder is accepted here because the checks below
  // apply to it too.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("can't create the runtime folder " + dir.string() + ": " + std::strerror(errno), errno);
  struct stat st {};
  // lstat shows a link as itself instead of following it.
  if (::lstat(dir.c_str(), &st) != 0)
    return fail("can't inspect the runtime folder " + dir.string() + ": " + std::strerror(errno), errno);
  // Another user's folder, a link or a group-writable folder could let someone else pose as our peer.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0)
    return fail("the runtime folder " + dir.string() + " is not private to this user");
  return dir;
}

}  // namespace posix
}  // namespace corvane::platform
