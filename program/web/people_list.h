#pragma once
// The dashboard's people list, as one JSON text per person, and the few versions of it that pages polling
// it lately hold: a page that names the version it has is sent only the people that changed since, or
// nothing when none did. While the game runs, the people around the player change at every snapshot in
// when they were last seen, how far they are and what they do, and in nothing else: for them only that
// part is sent.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::web {

struct PeopleRow {
  std::string key;
  std::string text;            // the person's JSON object
  std::string seen;            // {"key", "last_seen", and while in the world "distance" and "state"}
  std::uint64_t hash = 0;      // of the fields but those of seen
  std::uint64_t seenHash = 0;  // of seen
};

// The list newest seen first, as the store, the memories, the relations and the current world show it.
std::vector<PeopleRow> peopleRows();

// The list's version: an entity tag ("\"p-<hex>\"") that differs whenever any row's text, the rows or
// their order do.
std::string peopleTag(const std::vector<PeopleRow>& rows);

struct PeopleChanges {
  std::vector<const PeopleRow*> changed;  // new rows and rows whose other fields changed
  std::vector<const PeopleRow*> moved;    // rows whose seen part alone changed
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
  struct Kept {
    std::string key;
    std::uint64_t hash = 0, seenHash = 0;
  };
  struct Version {
    std::string tag;
    std::vector<Kept> rows;  // sorted by key
  };
  std::size_t kept_;
  mutable std::mutex mutex_;  // guards versions_
  std::deque<Version> versions_;
};

}  // namespace corvane::web
