#include "platform/file_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace corvane::platform {

// Read into memory, not mapped: another program may cut the file short, and a mapped page past the new
// end would stop this program with a signal.
std::optional<FileView> FileView::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) {
    ::close(fd);
    return FileView(nullptr, 0);
  }
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[size]);
  if (!bytes) {
    ::close(fd);
    return std::nullopt;
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, bytes.get() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // an error, or the file ends before its size: it was cut short
    done += static_cast<std::size_t>(got);
  }
  char more = 0;
  const bool grew = done == size && ::read(fd, &more, 1) > 0;
  ::close(fd);
  if (done != size || grew) return std::nullopt;  // the file changed while it was read
  return FileView(bytes.release(), size);
}

void FileView::close() noexcept {
  delete[] data_;
  data_ = nullptr;
}

std::optional<FileReader> FileReader::open(const std::filesystem::path& path) {
  // Without waiting: a pipe put in the file's place would hold the open until someone writes to it. A
  // plain file's reads do not heed the flag.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  FileIdentity id{.device = static_cast<std::uint64_t>(st.st_dev),
                  .number = static_cast<std::uint64_t>(st.st_ino),
                  .size = static_cast<std::uint64_t>(st.st_size),
                  .changedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  return FileReader(fd, id);
}

bool FileReader::readAt(std::uint64_t offset, std::size_t size, std::string& out) {
  if (handle_ < 0) return false;
  const std::size_t at = out.size();
  out.resize(at + size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(static_cast<int>(handle_), out.data() + at + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  out.resize(at + done);
  return done == size;
}

void FileReader::close() noexcept {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace corvane::platform
