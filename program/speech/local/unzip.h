#pragma once
// Unpacking zip archives (the local engines' releases): stored and deflated entries, data descriptors
// and zip64 sizes, read from the central directory and checked against each entry's CRC-32.
#include <filesystem>

#include "platform/error.h"

namespace corvane::speech {

// Unpacks every entry in archive order into folder. "/" and "\" both separate folders; an entry whose
// name would land outside folder (two dots, an absolute path, a drive) is skipped and the others are
// unpacked. A folder entry is made as a folder; a file entry gets its parent folders and replaces a
// file of that name. An entry marked executable on a Unix system stays executable on one. The first
// error (opening, an unsupported or damaged entry, creating or writing a file) ends the unpacking with
// it; the entries already written stay. Any task.
Result<void> unzip(const std::filesystem::path& archive, const std::filesystem::path& folder);

}  // namespace corvane::speech
