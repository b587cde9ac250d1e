#pragma once
// The dashboard's people list, as one JSON text per person, and the few versions of it that pages polling
// it lately hold: a page that names the version it has is sent only the people that changed since, or
// nothing when none did.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::web {

struct PeopleRow {
  std::string key;
  std::string text;  // the person's JSON object
  std::uint64_t hash = 0;
};

// The list newest seen first, as the store, the memories, the relations and the current world show it.
std::vector<PeopleRow> peopleRows();

// The list's version: an entity tag ("\"p-<hex>\"") that differs whenever any row's text, the rows or
// their order do.
std::string peopleTag(const std::vector<PeopleRow>& rows);

struct PeopleChanges {
  std::vector<const PeopleRow*> changed;  // new rows and rows whose text changed
  std::vector<std::string> removed;       // keys no longer listed
};

// The last few versions handed out. Any thread.
class PeopleVersions {
 public:
  explicit PeopleVersions(std::size_t kept = 4) : kept_(kept) {}
  // Remembers the rows as the version tag (once per tag).
  void remember(const std::string& tag, const std::vector<PeopleRow>& rows);
  // What changed from the version tag `since` to rows; none when that version is not remembered.
  std::optional<PeopleChanges> since(std::string_view tag, const std::vector<PeopleRow>& rows) const;

 private:
  struct Version {
    std::string tag;
    std::vector<std::pair<std::string, std::uint64_t>> rows;  // sorted by key
  };
  std::size_t kept_;
  mutable std::mutex mutex_;  // guards versions_
  std::deque<Version> versions_;
};

}  // namespace corvane::web
