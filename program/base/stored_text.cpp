#include "program/base/stored_text.h"

#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <unordered_set>

namespace corvane {

std::size_t StoredText::storedLength() const noexcept {
  std::uint32_t n = 0;
  std::memcpy(&n, block_, kHead);
  return n;
}

void StoredText::assign(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long to store");
  char* block = nullptr;
  if (!text.empty()) {
    // The new block is filled before the old one goes: text may lie inside it.
    block = new char[kHead + text.size() + 1];
    auto n = static_cast<std::uint32_t>(text.size());
    std::memcpy(block, &n, kHead);
    std::memcpy(block + kHead, text.data(), text.size());
    block[kHead + text.size()] = '\0';
  }
  delete[] block_;
  block_ = block;
}

const std::string SharedName::empty_;

namespace {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

// Every name ever kept. Never destroyed: records that point into it may outlive the program's statics.
struct NameTable {
  std::mutex mutex;  // guards names
  std::unordered_set<std::string, NameHash, std::equal_to<>> names;
};

const std::string* keepName(std::string_view name) {
  // Lines come in runs of the same few speakers: each thread remembers the last names it kept.
  static thread_local std::array<const std::string*, 4> recent{};
  static thread_local std::size_t next = 0;
  for (const std::string* kept : recent)
    if (kept && *kept == name) return kept;
  static NameTable* table = new NameTable;
  const std::string* kept = nullptr;
  {
    std::lock_guard lock(table->mutex);
    auto found = table->names.find(name);
    if (found == table->names.end()) found = table->names.emplace(name).first;
    kept = &*found;  // elements of an unordered set stay in place as it grows
  }
  recent[next] = kept;
  next = (next + 1) % recent.size();
  return kept;
}

}  // namespace

SharedName::SharedName(std::string_view name) : name_(name.empty() ? nullptr : keepName(name)) {}

std::ostream& operator<<(std::ostream& out, const StoredText& text) { return out << text.view(); }
std::ostream& operator<<(std::ostream& out, const SharedName& name) { return out << name.view(); }

}  // namespace corvane
