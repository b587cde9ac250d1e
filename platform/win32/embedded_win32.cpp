// In-process services for the plug-in on Windows: fixed buffers, no allocation, no exceptions.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/embedded.h"

namespace corvane::platform {

const char kPathSeparator = '\\';
const char* const kProgramFileName = "Corvane.exe";

std::uint64_t tickMs() { return GetTickCount64(); }

std::uint32_t processId() { return GetCurrentProcessId(); }

bool executablePath(char* out, std::size_t size) {
  DWORD n = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(size));
  return n > 0 && n < size;
}

bool moduleFolder(const void* address, char* out, std::size_t size) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return false;
  DWORD n = GetModuleFileNameA(module, out, static_cast<DWORD>(size));
  if (n == 0 || n >= size) return false;
  char* slash = std::strrchr(out, '\\');
  if (!slash) return false;
  slash[1] = '\0';
  return true;
}

bool fileExists(const char* path) {
  DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const char* path) {
  DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool makeFolder(const char* path) { return CreateDirectoryA(path, nullptr) || folderExists(path); }

bool copyFileIfAbsent(const char* from, const char* to) { return CopyFileA(from, to, TRUE) != 0; }

bool writeWholeFile(const char* path, const char* data, std::size_t length) {
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = length == 0 || WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
  return ok && written == length;
}

std::size_t readFileStart(const char* path, char* out, std::size_t size) {
  // The game's script host may be writing the file: share everything so that neither side fails.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD read = 0;
  BOOL ok = ReadFile(file, out, static_cast<DWORD>(size), &read, nullptr);
  CloseHandle(file);
  return ok ? read : 0;
}

bool windowsFolder(char* out, std::size_t size) {
  UINT n = GetWindowsDirectoryA(out, static_cast<UINT>(size));
  if (n == 0 || n + 2 > size) return false;
  if (out[n - 1] != '\\') {
    out[n] = '\\';
    out[n + 1] = '\0';
  }
  return true;
}

bool startProgram(const char* program, const char* const* arguments, std::size_t count, const char* workingFolder) {
  // The command line: the program in double quotes, then the arguments separated by blanks.
  char commandLine[800];
  std::size_t used = 0;
  auto append = [&](const char* text) {
    std::size_t n = std::strlen(text);
    if (used + n + 1 > sizeof commandLine) return false;
    std::memcpy(commandLine + used, text, n);
    used += n;
    commandLine[used] = '\0';
    return true;
  };
  if (!append("\"") || !append(program) || !append("\"")) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (!append(" ") || !append(arguments[i])) return false;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP,
                      nullptr, workingFolder && *workingFolder ? workingFolder : nullptr, &startup, &info))
    return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

bool isReadableRange(const void* address, std::size_t size) {
  auto start = reinterpret_cast<std::uintptr_t>(address);
  if (size == 0) return true;
  std::uintptr_t end = start + size;
  if (end < start) return false;
  constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                              PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  std::uintptr_t at = start;
  while (at < end) {
    MEMORY_BASIC_INFORMATION info{};
    if (!VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info)) return false;
    if (info.State != MEM_COMMIT || !(info.Protect & kReadable) || (info.Protect & PAGE_GUARD)) return false;
    std::uintptr_t regionEnd = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
    if (regionEnd <= at) return false;
    at = regionEnd;
  }
  return true;
}

bool gameWindowInFront() {
  HWND window = GetForegroundWindow();
  if (!window) return false;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  return owner == GetCurrentProcessId();
}

bool moduleLoaded(const char* fileName) { return GetModuleHandleA(fileName) != nullptr; }

// Loaded for the rest of the process: nothing keeps the handle, and nothing unloads it.
bool loadLibrary(const char* path) { return LoadLibraryA(path) != nullptr; }

void* loadedModuleExport(const char* fileName, const char* exportName) {
  HMODULE module = GetModuleHandleA(fileName);
  if (!module) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(module, exportName));
}

void* moduleHandleOf(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return nullptr;
  return module;
}

// The thread environment block keeps the array at 0x58 on 64-bit Windows.
void** threadLocalStorageArray() {
#if defined(_M_X64) || defined(__x86_64__)
  auto* block = reinterpret_cast<std::uint8_t*>(NtCurrentTeb());
  void** array = nullptr;
  std::memcpy(&array, block + 0x58, sizeof array);
  return array;
#else
  return nullptr;
#endif
}

}  // namespace corvane::platform
