#pragma once
// POSIX only: the private runtime folder that holds the pipe socket and the instance lock.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "platform/error.h"

namespace corvane::platform::posix {

// Creates the runtime folder when missing and checks that only this user can write it.
Result<std::filesystem::path> ensureRuntimeFolder();

// Writes <runtime folder>/<name>.sock into out without allocating; false when the path does not fit or
// the folder is missing, not a folder, not ours, or writable by others (a peer we must not trust).
bool privateSocketPath(char* out, std::size_t size, std::string_view name);

}  // namespace corvane::platform::posix
