#pragma once
// Per-person plug-in fields: built-in plug-ins and mods define typed fields ("drunk.drunkness"); values
// live in each person's NPC record (Meta, saved with it). The definition table has its own lock, never
// held while the NPC store's lock is taken: callers copy the definitions first.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/npcs/npc.h"

namespace corvane::events {

struct MetaDef {
  std::string Plugin;  // trimmed, lower case
  std::string Key;     // trimmed
  std::string Type;    // "number", "bool" or "text"
  Json Default;
  double Min = 0, Max = 0;
  int MinLines = 0;
  bool ClearOnLeave = false;
  std::string Description;
  // Computes the first value instead of the default (built-in plug-ins only). Runs under the NPC
  // store's lock on a copy of the record and must not use the store.
  std::function<Json(const npcs::NPC& npc)> Init;

  std::string fullName() const { return Plugin + "." + Key; }

  static constexpr auto jsonFields() {
    return std::tuple{field("plugin", &MetaDef::Plugin),
                      field("key", &MetaDef::Key),
                      field("type", &MetaDef::Type),
                      field("default", &MetaDef::Default),
                      field("min", &MetaDef::Min, Omit::Empty),
                      field("max", &MetaDef::Max, Omit::Empty),
                      field("min_lines", &MetaDef::MinLines, Omit::Empty),
                      field("clear_on_leave", &MetaDef::ClearOnLeave, Omit::Empty),
                      field("description", &MetaDef::Description, Omit::Empty)};
  }
};

// The definitions and change hooks (a part of the program).
struct MetaTable {
  std::mutex mutex;                     // guards defs and hooks
  std::map<std::string, MetaDef> defs;  // by full name
  std::map<std::string, std::function<void(const std::string& personKey)>> hooks;
};

// Stores a definition (plugin and key are cleaned first); the stored full name.
Result<std::string> metaDefine(MetaDef def);
std::optional<MetaDef> metaDefOf(std::string_view fullName);
// Every definition, by full name.
std::vector<MetaDef> metaDefs();
// Runs fn with the person's key after a value of fullName was set or removed through the route.
void metaOnChange(const std::string& fullName, std::function<void(const std::string& personKey)> fn);
void metaChanged(const std::string& fullName, const std::string& personKey);

Result<Json> metaClean(const Json& value, const MetaDef& def);
// The person's value and true, or the default (null without a definition) and false.
std::pair<Json, bool> metaGet(std::string_view personKey, std::string_view fullName);
// The stored value (null after a removal).
Result<Json> metaSet(std::string_view personKey, std::string_view fullName, const Json& value, bool force);
void metaEnsure(std::string_view personKey);
// Clears the values marked ClearOnLeave of passers-by who are no longer among the living people of the
// snapshot; the number cleared.
int metaSweep();
// Whether the store knows a person by this key, entity id or UUID.
bool metaPersonKnown(std::string_view personKey);
// The dashboard's list of a person's fields.
Json metaOf(std::string_view personKey);

}  // namespace corvane::events
