/*
 * Opens or creates a file, reads its beginning and maps it writable into memory, keeping the state
 * in a MappedFile. openReadWrite comes first, because readStart and mapView give up when the file
 * handle is -1. closeMapped releases whatever has been acquired so far, so it also suits a file
 * that was opened but never mapped.
 */
#include <windows.h>

#include "platform/mapped_file.h"

namespace corvane::platform {

bool openReadWrite(const char* path, MappedFile& file) {
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  file.file = reinterpret_cast<std::intptr_t>(h);
  return true;
}

std::size_t readStart(MappedFile& file, void* buffer, std::size_t size) {
  if (file.file == -1) return 0;
  HANDLE h = reinterpret_cast<HANDLE>(file.file);
  // The handle keeps its position between reads, so each call rewinds to get the start again.
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  DWORD got = 0;
  if (!ReadFile(h, buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
  return got;
}

bool mapView(MappedFile& file, std::size_t size) {
  if (file.file == -1) return false;
  // A mapping larger than the file grows the file to that size.
  HANDLE mapping = CreateFileMappingA(reinterpret_cast<HANDLE>(file.file), nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(size), nullptr);
  if (!mapping) return false;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
  if (!view) {
    CloseHandle(mapping);
    return false;
  }
  // The fields are set only once both calls have succeeded; a failed mapView leaves the file open
  // and its recorded mapping unchanged.
  file.mapping = reinterpret_cast<std::intptr_t>(mapping);
  file.view = view;
  file.size = size;
  return true;
}

void closeMapped(MappedFile& file) {
  if (file.view) UnmapViewOfFile(file.view);
  if (file.mapping != -1) CloseHandle(reinterpret_cast<HANDLE>(file.mapping));
  if (file.file != -1) CloseHandle(reinterpret_cast<HANDLE>(file.file));
  file = MappedFile{};
}

}  // namespace corvane::platform
