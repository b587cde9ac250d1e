#pragma once
// Damaged files that the program will write anew are first kept aside, each under a name of its own
// (<stem>.bad-<UTC time>.json beside the file), so that a second damage never overwrites the first
// copy. The newest kDamagedCopiesKept copies of a stem are kept; older ones are deleted.
#include <filesystem>
#include <string_view>

#include "platform/error.h"
#include "platform/files.h"

namespace corvane {

inline constexpr int kDamagedCopiesKept = 5;

// Moves file aside; the new path, or an Error when it could not be moved.
Result<std::filesystem::path> moveDamagedAside(const std::filesystem::path& file, std::string_view stem);

// Writes bytes (read from a damaged file) to a new copy in folder; the new path, or an Error.
Result<std::filesystem::path> keepDamagedCopy(const std::filesystem::path& folder, std::string_view stem,
                                              std::string_view bytes,
                                              platform::FileAccess access = platform::FileAccess::Default);

// Removes <file>.tmp, the half-written copy a save leaves when the program is killed while it writes;
// called by a store's load, before any save of that store can run. A folder of that name is left alone.
// True when a file was removed (the removal is logged).
bool removeStaleTemporary(const std::filesystem::path& file);

}  // namespace corvane
