/*
 * Sets aside store files that can't be loaded and writes store texts to disk. stash numbers a
 * text, and flush writes the newest one unless its number is already on disk; two savers share the
 * pending text and its numbers through one StoreWriter.
 */
#include "program/voices/store_file.h"

#include <optional>

namespace corvane::voices {

bool keepStoreAside(const std::filesystem::path& path, std::string_view stem, std::string_view problem) {
  auto aside = moveDamagedAside(path, stem);
  if (!aside) {
    logf("{} could not be loaded ({}) nor moved aside; it is left as it is and not saved over", path.string(), problem);
    return false;
  }
  logf("{} could not be loaded ({}); kept as {}", path.string(), problem, aside->string());
  return true;
}

void StoreWriter::stash(std::string text) {
  std::lock_guard lock(pendingMutex_);
  pending_ = std::move(text);
  ++pendingNumber_;
}

void StoreWriter::flush(const std::filesystem::path& path) {
  std::lock_guard writing(writeMutex_);
  std::string text;
  std::uint64_t number = 0;
  {
    std::lock_guard lock(pendingMutex_);
    if (pendingNumber_ <= written_) return;
    // Copied, not moved: after a failed write written_ stays behind, and the next flush tries the
    // same text again.
    text = pending_;
    number = pendingNumber_;
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  auto written = platform::writeFileAtomic(path, text);
  std::lock_guard lock(pendingMutex_);
  if (!written) {
    if (!failing_) logf("{}", written.error().message);
    failing_ = true;
    return;
  }
  failing_ = false;
  written_ = number;
}

}  // namespace corvane::voices
