#include "platform/file_view.h"

#include <windows.h>

#include <algorithm>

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

std::optional<FileReader> FileReader::open(const std::filesystem::path& path) {
  // Shared for deletion too, so that the rename that replaces the file is not refused while it is open.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(file);
    return std::nullopt;
  }
  auto wide = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
  FileIdentity id{.device = info.dwVolumeSerialNumber,
                  .number = wide(info.nFileIndexHigh, info.nFileIndexLow),
                  .size = wide(info.nFileSizeHigh, info.nFileSizeLow),
                  .changedNs = static_cast<std::int64_t>(
                      wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) * 100)};
  return FileReader(reinterpret_cast<std::intptr_t>(file), id);
}

bool FileReader::readAt(std::uint64_t offset, std::size_t size, std::string& out) {
  if (handle_ == -1) return false;
  const std::size_t at = out.size();
  out.resize(at + size);
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED where{};
    const std::uint64_t from = offset + done;
    where.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(from >> 32);
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), out.data() + at + done, ask, &got, &where) || got == 0) break;
    done += got;
  }
  out.resize(at + done);
  return done == size;
}

void FileReader::close() noexcept {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

}  // namespace corvane::platform
