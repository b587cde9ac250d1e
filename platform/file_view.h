#pragma once
// A file's bytes mapped read-only, for one pass over a large file (a store's load): no copy on the heap,
// and the system's cached pages are read in place. The file must not be cut short while a view is open;
// this program replaces its files by renaming new ones over them, which leaves an open view whole.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace corvane::platform {

class FileView {
 public:
  // The whole file; nothing when it cannot be opened or mapped. An empty file gives an empty view.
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
