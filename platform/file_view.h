#pragma once
// A file's bytes, read-only, for one pass over a large file (a store's load). Where the system refuses to
// cut short a file while a view of it is mapped (Windows), the bytes are mapped and the cached pages read
// in place; elsewhere they are read into memory once, and a file that changes size during that read gives
// no view. This program replaces its files by renaming new ones over them, which leaves an open view whole.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::platform {

class FileView {
 public:
  // The whole file; nothing when it cannot be opened, mapped or read whole. An empty file gives an empty
  // view.
  static std::optional<FileView> open(const std::filesystem::path& path);

  FileView(FileView&& other) noexcept : data_(other.data_), size_(other.size_) { other.data_ = nullptr; }
  FileView& operator=(FileView&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;
  ~FileView() { close(); }

  std::string_view bytes() const noexcept { return data_ ? std::string_view(data_, size_) : std::string_view(); }

 private:
  FileView(const char* data, std::size_t size) : data_(data), size_(size) {}
  void close() noexcept;
  const char* data_ = nullptr;  // null for an empty file
  std::size_t size_ = 0;
};

// What tells one version of a file from another: the file itself (device and number), its size and
// its last change. A file replaced, cut or written to since gives another.
struct FileIdentity {
  std::uint64_t device = 0, number = 0, size = 0;
  std::int64_t changedNs = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file open for reads at any offset, which keeps the version it opened while a rename puts another in
// its place. Reads go to memory the caller owns, so a large file costs no memory of its own. Move-only;
// one thread at a time.
class FileReader {
 public:
  // Nothing when the file cannot be opened or is not a plain file.
  static std::optional<FileReader> open(const std::filesystem::path& path);
  FileReader(FileReader&& other) noexcept : handle_(std::exchange(other.handle_, -1)), identity_(other.identity_) {}
  FileReader& operator=(FileReader&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(identity_, other.identity_);
    return *this;
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader() { close(); }

  // The identity when it was opened.
  const FileIdentity& identity() const noexcept { return identity_; }
  // Appends size bytes from offset to out; false when the file ends before them or cannot be read.
  bool readAt(std::uint64_t offset, std::size_t size, std::string& out);

 private:
  FileReader(std::intptr_t handle, FileIdentity identity) : handle_(handle), identity_(identity) {}
  void close() noexcept;
  std::intptr_t handle_ = -1;  // the system's handle; -1 when none
  FileIdentity identity_;
};

}  // namespace corvane::platform
