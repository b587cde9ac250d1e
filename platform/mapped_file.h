#pragma once
// A small file kept open and mapped read-write, so that stores into it reach the file even when the
// process dies right after them. Allocation-free; used by the plug-in.
#include <cstddef>
#include <cstdint>

namespace corvane::platform {

struct MappedFile {
  std::intptr_t file = -1;     // descriptor or HANDLE; -1 while closed
  std::intptr_t mapping = -1;  // Windows mapping object; unused elsewhere
  void* view = nullptr;
  std::size_t size = 0;
};

// Opens path for reading and writing, creating it when missing.
bool openReadWrite(const char* path, MappedFile& file);
// Reads up to size bytes from the start of the file; answers the count read (0 on failure).
std::size_t readStart(MappedFile& file, void* buffer, std::size_t size);
// Maps the first size bytes read-write, growing a shorter file to size.
bool mapView(MappedFile& file, std::size_t size);
// Unmaps and closes.
void closeMapped(MappedFile& file);

}  // namespace corvane::platform
