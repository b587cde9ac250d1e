/*
 * Opens a file, maps it shared and writable, and releases both, with the state kept in the
 * caller's MappedFile. openReadWrite has to succeed first, since readStart and mapView give up on
 * a negative descriptor.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/mapped_file.h"

namespace corvane::platform {

bool openReadWrite(const char* path, MappedFile& file) {
  int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  file.file = fd;
  return true;
}

std::size_t readStart(MappedFile& file, void* buffer, std::size_t size) {
  if (file.file < 0) return 0;
  std::size_t total = 0;
  while (total < size) {
    // A short read is continued from total; end of file or an error ends the loop with the bytes
    // read so far.
    ssize_t n = ::pread(static_cast<int>(file.file), static_cast<char*>(buffer) + total, size - total,
                        static_cast<off_t>(total));
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

bool mapView(MappedFile& file, std::size_t size) {
  if (file.file < 0) return false;
  int fd = static_cast<int>(file.file);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  // Only grows the file: touching a mapped page that lies wholly past its end would raise SIGBUS.
  if (static_cast<std::size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) return false;
  file.view = view;
  file.size = size;
  return true;
}

void closeMapped(MappedFile& file) {
  if (file.view) ::munmap(file.view, file.size);
  if (file.file >= 0) ::close(static_cast<int>(file.file));
  file = MappedFile{};
}

}  // namespace corvane::platform
