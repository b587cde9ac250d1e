#pragma once
// What the three voice stores (clones.json, clone_times.json, designed.json) share: reading one that may
// be damaged, and writing the newest of several serialised texts through a temporary file once the
// store's lock is released.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "program/base/damaged.h"
#include "program/base/jsonstream.h"
#include "program/base/log.h"

namespace corvane::voices {

// A store's text: the given indent, Go's number forms and HTML escapes, as the stores always had.
template <class T>
std::string storeText(const T& value, int indent) {
  JsonStyle style;
  style.indent = indent;
  style.numbers = JsonStyle::Numbers::Go;
  style.escapeHtml = true;
  auto text = encodeJson(value, style);
  return text ? *text : std::string();
}

struct StoreLoad {
  bool existed = false;
  // The file could not be read nor kept aside: the store must not be written over it in this run.
  bool protectedFile = false;
};

// Moves a store file that cannot be used aside (logged); false when it could not be moved.
bool keepStoreAside(const std::filesystem::path& path, std::string_view stem, std::string_view problem);

// Reads a store file onto value. Missing: nothing. Unreadable or not JSON: moved aside (<stem>.bad-...),
// value left as it is; when even that fails the file is protected. Entries of the wrong type: what decodes
// is taken and a copy of the file kept aside, since the next save drops the rest.
template <class T>
StoreLoad loadStoreFile(const std::filesystem::path& path, std::string_view stem, T& value) {
  StoreLoad out;
  removeStaleTemporary(path);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return out;
  out.existed = true;
  auto text = platform::readWholeFile(path);
  if (!text) {
    out.protectedFile = !keepStoreAside(path, stem, "unreadable");
    return out;
  }
  auto tree = parseJsonText(*text);
  if (!tree) {
    out.protectedFile = !keepStoreAside(path, stem, tree.error().message);
    return out;
  }
  T decoded{};
  std::string error;
  fromJson(*tree, decoded, error);
  if (!error.empty()) {
    auto copy = keepDamagedCopy(path.parent_path(), stem, *text);
    logf("{} holds entries that don't fit ({}); the rest was loaded{}", path.string(), error,
         copy ? " and the file kept as " + copy->string() : std::string());
  }
  value = std::move(decoded);
  return out;
}

// Writes the newest text handed over: texts are numbered as they are stashed (under the store's lock),
// and a flush after the lock's release writes the newest one not yet written, so that two savers that
// finish out of order never leave the older text on disk. Thread-safe.
class StoreWriter {
 public:
  void stash(std::string text);
  // Writes the newest stashed text to path through path + ".tmp" (the folder made first). Failures are
  // logged once per run of failures.
  void flush(const std::filesystem::path& path);

 private:
  std::mutex writeMutex_;    // held across a write; taken before pendingMutex_
  std::mutex pendingMutex_;  // guards pending_, pendingNumber_, written_ and failing_
  std::string pending_;
  std::uint64_t pendingNumber_ = 0;
  std::uint64_t written_ = 0;
  bool failing_ = false;
};

}  // namespace corvane::voices
