#include "platform/file_view.h"

#include <windows.h>

namespace corvane::platform {

std::optional<FileView> FileView::open(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return std::nullopt;
  }
  if (size.QuadPart == 0) {
    CloseHandle(file);
    return FileView(nullptr, 0);
  }
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  CloseHandle(file);  // the mapping keeps the file
  if (!mapping) return std::nullopt;
  void* at = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(mapping);  // the view keeps the mapping
  if (!at) return std::nullopt;
  return FileView(static_cast<const char*>(at), static_cast<std::size_t>(size.QuadPart));
}

void FileView::close() noexcept {
  if (data_) UnmapViewOfFile(data_);
  data_ = nullptr;
}

}  // namespace corvane::platform
