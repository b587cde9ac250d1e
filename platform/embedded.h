#pragma once
// Services for code that runs inside another program's process (the plug-in): no allocation, no
// exceptions, fixed buffers supplied by the caller. Every function answers false (or 0) on failure.
#include <cstddef>
#include <cstdint>

namespace corvane::platform {

// The separator of path elements ('\' on Windows, '/' elsewhere).
extern const char kPathSeparator;
// The file name of the program inside the plug-in's sub-folder (Corvane.exe, or the Linux build).
extern const char* const kProgramFileName;

// Milliseconds of a monotonic clock (GetTickCount64 on Windows).
std::uint64_t tickMs();

// This process's id.
std::uint32_t processId();

// The full path of this process's executable file.
bool executablePath(char* out, std::size_t size);

// The folder of the library (or program) that holds address, with its trailing separator.
bool moduleFolder(const void* address, char* out, std::size_t size);

bool fileExists(const char* path);
bool folderExists(const char* path);
// Creates the folder (its parent must exist); true when it exists afterwards.
bool makeFolder(const char* path);
// Copies from to to unless to already exists; never overwrites.
bool copyFileIfAbsent(const char* from, const char* to);
// Creates or replaces the file with exactly these bytes, in one write.
bool writeWholeFile(const char* path, const char* data, std::size_t length);
// Reads at most size bytes from the start of the file, opened for reading while others may read, write
// and delete it; answers how many bytes were read (0 when the file is missing or unreadable).
std::size_t readFileStart(const char* path, char* out, std::size_t size);
// The Windows folder with its trailing separator; false where there is none.
bool windowsFolder(char* out, std::size_t size);

// Starts program with the given arguments (argv without the program itself) in workingFolder: no
// inherited handles, no console window, a new process group, the inherited environment. The process is
// not waited for and nothing of it is kept.
bool startProgram(const char* program, const char* const* arguments, std::size_t count, const char* workingFolder);

// True when every byte from address to address + size - 1 can be read now (committed, readable, no
// guard page). Memory of another part of the process may change at any time after the answer.
bool isReadableRange(const void* address, std::size_t size);

// True when the window in front belongs to this process; false when another one, or none, is in front.
// Where the system has no windows of its own (the simulated game), the game always counts as in front.
bool gameWindowInFront();

// Whether a library with this file name (no folder) is loaded in this process now.
bool moduleLoaded(const char* fileName);
// Loads the library at path into this process for good; false when it cannot be loaded.
bool loadLibrary(const char* path);
// The address of an export of a library that is already loaded (never loads it); nullptr when the
// library or the export is absent.
void* loadedModuleExport(const char* fileName, const char* exportName);
// The handle of the library (or program) that holds address, as the system names it; nullptr when none.
void* moduleHandleOf(const void* address);
// The current thread's array of thread-local-storage blocks, as the system keeps it; nullptr where the
// system keeps none that other code reads (everywhere but Windows).
void** threadLocalStorageArray();

}  // namespace corvane::platform
