#include "tests/support/free_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace corvane::test {
namespace {

constexpr int kFirst = 20000;
constexpr int kCount = 12000;

bool bindable(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<unsigned short>(port));
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// A lock on the port's file, held until this process ends: another test process skips the port. One
// folder for the machine, whatever a test's TMPDIR says.
int reserve(int port) {
  const std::filesystem::path folder = "/tmp/corvane-test-ports";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::filesystem::permissions(folder, std::filesystem::perms::all, ignored);
  int fd = ::open((folder / std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int freePort() {
  static std::atomic<int> next{static_cast<int>(::getpid()) * 7919};
  for (int tries = 0; tries < kCount; ++tries) {
    int port = kFirst + (next.fetch_add(1) % kCount + kCount) % kCount;
    int lock = reserve(port);
    if (lock < 0) continue;
    if (bindable(port)) return port;  // the lock stays held on purpose
    ::close(lock);
  }
  throw std::runtime_error("no free loopback port between 20000 and 31999");
}

}  // namespace corvane::test
