#pragma once
// Folders the system knows about.
#include <filesystem>

namespace corvane::platform {

// The folder holding the running executable; empty when it cannot be found.
std::filesystem::path executableFolder();

// The user's Documents folder (Windows known folder; POSIX $HOME/Documents); empty when unknown.
std::filesystem::path documentsFolder();

// A folder only this user can write, for the pipe socket and the instance lock (POSIX). The variable
// CORVANE_RUNTIME_DIR overrides it so that tests can run side by side. Windows: unused, empty.
std::filesystem::path runtimeFolder();

}  // namespace corvane::platform
