/*
 * Finds built-in files by a linear scan of one table, by exact path or by folder; the results are
 * views into the table, not copies.
 */
#include "program/assets/embedded.h"

#include <string>

namespace corvane::assets {

// Filled by the generated source; the table ends with an empty entry.
extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

std::optional<std::string_view> embeddedFile(std::string_view path) {
  for (std::size_t i = 0; i < kEmbeddedFileCount; ++i)
    if (kEmbeddedFiles[i].path == path) return kEmbeddedFiles[i].bytes;
  return std::nullopt;
}

std::vector<EmbeddedFile> embeddedFolder(std::string_view folder) {
  std::vector<EmbeddedFile> out;
  // The slash keeps siblings out: "web" matches "web/API.md", returned as "API.md", but not
  // "website/a.txt".
  std::string prefix = std::string(folder) + "/";
  for (std::size_t i = 0; i < kEmbeddedFileCount; ++i) {
    std::string_view path = kEmbeddedFiles[i].path;
    if (path.starts_with(prefix)) out.push_back({path.substr(prefix.size()), kEmbeddedFiles[i].bytes});
  }
  return out;
}

}  // namespace corvane::assets
