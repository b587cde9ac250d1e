// The client end of the pipe: allocation-free and exception-free, built into the plug-in as well.
#include <windows.h>

#include <cstring>

#include "platform/pipe.h"

namespace corvane::platform {

// The client is filled in only on success. Any failure to open the pipe is reported as Closed,
// while Error here means that the name is too long.
PipeStatus pipeConnect(std::string_view name, PipeClient& client) {
  char path[256];
  // The 10 covers the nine-character prefix and the terminating zero, so the longest accepted name
  // has 245 characters.
  if (name.size() + 10 >= sizeof path) return PipeStatus::Error;
  std::memcpy(path, "\\\\.\\pipe\\", 9);
  std::memcpy(path + 9, name.data(), name.size());
  path[9 + name.size()] = '\0';
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return PipeStatus::Closed;
  // PIPE_NOWAIT makes reads and writes return at once; the WouldBlock results below depend on it.
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
  client.handle = reinterpret_cast<std::intptr_t>(h);
  return PipeStatus::Ok;
}

// Reports how many bytes are waiting without removing them; a failed peek counts as Closed.
PipeStatus pipePeek(PipeClient& client, std::size_t& waiting) {
  waiting = 0;
  if (!client.open()) return PipeStatus::Closed;
  DWORD available = 0;
  if (!PeekNamedPipe(reinterpret_cast<HANDLE>(client.handle), nullptr, 0, nullptr, &available, nullptr))
    return PipeStatus::Closed;
  waiting = available;
  return PipeStatus::Ok;
}

PipeStatus pipeRead(PipeClient& client, char* buffer, std::size_t size, std::size_t& read) {
  read = 0;
  if (!client.open()) return PipeStatus::Closed;
  DWORD got = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(client.handle), buffer, static_cast<DWORD>(size), &got, nullptr)) {
    read = got;
    return got ? PipeStatus::Ok : PipeStatus::WouldBlock;
  }
  DWORD err = GetLastError();
  // On a read from a non-blocking pipe this code means that the pipe is empty, whereas in
  // pipeWrite the same code means that the other end is closing.
  if (err == ERROR_NO_DATA) return PipeStatus::WouldBlock;
  if (err == ERROR_BROKEN_PIPE) return PipeStatus::Closed;
  return PipeStatus::Error;
}

// May take only part of the data; the caller must send the rest, starting at data + written.
PipeStatus pipeWrite(PipeClient& client, const char* data, std::size_t size, std::size_t& written) {
  written = 0;
  if (!client.open()) return PipeStatus::Closed;
  DWORD done = 0;
  if (WriteFile(reinterpret_cast<HANDLE>(client.handle), data, static_cast<DWORD>(size), &done, nullptr)) {
    written = done;
    // A full pipe buffer shows up as a successful write of zero bytes, not as an error code.
    return done ? PipeStatus::Ok : PipeStatus::WouldBlock;
  }
  DWORD err = GetLastError();
  if (err == ERROR_NO_DATA || err == ERROR_BROKEN_PIPE) return PipeStatus::Closed;
  return PipeStatus::Error;
}

void pipeClose(PipeClient& client) {
  if (client.open()) CloseHandle(reinterpret_cast<HANDLE>(client.handle));
  client.handle = -1;
}

// Looks up the process serving the pipe and compares its full image path with expectedProgram,
// ignoring letter case. expectedProgram must therefore be a full path, not a bare file name. Any
// failed lookup gives false, including a path that does not fit the buffer.
bool pipeServerTrusted(const PipeClient& client, const char* expectedProgram) {
  if (!client.open() || !expectedProgram) return false;
  ULONG serverPid = 0;
  if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(client.handle), &serverPid)) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverPid);
  if (!process) return false;
  char image[600];
  DWORD size = sizeof image;
  BOOL ok = QueryFullProcessImageNameA(process, 0, image, &size);
  CloseHandle(process);
  return ok && lstrcmpiA(image, expectedProgram) == 0;
}

}  // namespace corvane::platform
