#pragma once
// Deleting voice material in bulk from the dashboard: installed Piper voices, library voices (and their
// account voices), the overrides and voice choices of game voices, and the clones and recordings of
// reference sets. Each item fails on its own; nothing is rolled back. Runs on the request's task and
// takes the clone-store lock, libraryMu and the configuration's write lock one at a time.
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/web/routes.h"

namespace corvane::voices {

struct BulkItem {
  std::string Provider;
  std::string ID;
  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &BulkItem::Provider), field("id", &BulkItem::ID)};
  }
};

struct bulkVoiceIn {
  std::string Area;
  std::vector<std::string> Keys;
  bool Recordings = false;
  std::vector<std::string> Clones;
  bool Account = false;
  std::vector<BulkItem> Items;
  std::vector<std::string> Hashes;
  bool Override = false;
  bool Reset = false;
  std::vector<std::string> Names;

  static constexpr auto jsonFields() {
    return std::tuple{field("area", &bulkVoiceIn::Area),
                      field("keys", &bulkVoiceIn::Keys),
                      field("recordings", &bulkVoiceIn::Recordings),
                      field("clones", &bulkVoiceIn::Clones),
                      field("account", &bulkVoiceIn::Account),
                      field("items", &bulkVoiceIn::Items),
                      field("hashes", &bulkVoiceIn::Hashes),
                      field("override", &bulkVoiceIn::Override),
                      field("reset", &bulkVoiceIn::Reset),
                      field("names", &bulkVoiceIn::Names)};
  }
};

// Deletes the reference recordings of "game:<hash>" (the whole folder) or "npc:<person key>" (the file);
// something missing is no error.
Result<void> deleteRecordings(std::string_view refKey);
// Every clone id of the key's variants on each engine. Takes the clone-store lock.
std::map<std::string, std::vector<std::string>> cloneIDs(std::string_view refKey,
                                                         const std::vector<std::string>& engines);

using BulkCounts = std::map<std::string, int>;
std::pair<BulkCounts, std::vector<std::string>> bulkVoiceDelete(const bulkVoiceIn& request);

// POST /api/voices/bulk-delete.
void bulkDeleteRoutes(web::Routes& routes);

}  // namespace corvane::voices
