// Installs an npm package under a folder of the build once, for the checks that run a client we did not
// write. Copies of a check started at the same time share the folder: the install is done under a lock,
// and marked done only once npm succeeded, so a copy never reads a half-written package.
#pragma once

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace corvane::tools {

struct NpmInstall {
  int status = 0;      // npm's exit status; 0 when the package was already there
  std::string output;  // what npm printed
};

// Whether npm's output reads as a machine without a network.
inline bool looksOffline(const std::string& output) {
  for (const char* sign : {"ENOTFOUND", "EAI_AGAIN", "ECONNREFUSED", "ETIMEDOUT", "ECONNRESET", "ENETUNREACH",
                           "network", "getaddrinfo", "proxy"})
    if (output.find(sign) != std::string::npos) return true;
  return false;
}

inline NpmInstall installOnce(const std::filesystem::path& folder, const std::string& package) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  const int lock = ::open((folder / "install.lock").c_str(), O_RDWR | O_CREAT, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  NpmInstall result;
  const fs::path done = folder / ("installed-" + std::to_string(std::hash<std::string>{}(package)));
  if (!fs::exists(done)) {
    fs::path log = folder / "npm-install.log";
    test::ChildProcess npm("/usr/bin/env",
                           {"npm", "install", "--no-audit", "--no-fund", "--prefix", folder.string(), package}, {},
                           log.string());
    result.status = npm.wait(std::chrono::minutes(4)).value_or(-1);  // -1: npm did not end in time
    result.output = fs::exists(log) ? test::readFile(log) : std::string();
    if (result.status == 0) test::writeFile(done, package);
  }
  if (lock >= 0) ::close(lock);  // closing lets the lock go
  return result;
}

}  // namespace corvane::tools
