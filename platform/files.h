#pragma once
// Whole-file writes that never leave a half-written file behind.
#include <filesystem>
#include <string_view>

#include "platform/error.h"

namespace corvane::platform {

enum class FileAccess {
  Default,    // the system's default permissions
  OwnerOnly,  // POSIX 0600 (files holding secrets); Windows: the user's profile already restricts it
};

// Writes bytes to path through path + ".tmp" and then renames it over path.
Result<void> writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                             FileAccess access = FileAccess::Default);

// Restricts an existing file to its owner (POSIX chmod 0600; no-op on Windows).
void restrictToOwner(const std::filesystem::path& path);

}  // namespace corvane::platform
