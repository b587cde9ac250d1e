#pragma once
// Files built into the program (the dashboard page, the mod API manual, ...), named by their path below
// program/assets with forward slashes, e.g. "web/API.md". Read-only and thread-safe.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::assets {

struct EmbeddedFile {
  std::string_view path;
  std::string_view bytes;
};

// The bytes of one file, or nothing when no such file is built in.
std::optional<std::string_view> embeddedFile(std::string_view path);

// Every file below folder ("web"), with paths relative to it, sorted by path.
std::vector<EmbeddedFile> embeddedFolder(std::string_view folder);

}  // namespace corvane::assets
