#pragma once
// A file's bytes, read-only, for one pass over a large file (a store's load). Where the system refuses to
// cut short a file while a view of it is mapped (Windows), the bytes are mapped and the cached pages read
// in place; elsewhere they are read into memory once, and a file that changes size during that read gives
// no view. This program replaces its files by renaming new ones over them, which leaves an open view whole.
#include <cstddef>
#include <filesystem>
#include <optional>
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

}  // namespace corvane::platform
