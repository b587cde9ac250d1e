#pragma once
// The registry of mods that talk to the program through the mod API: the mods registered (or noted) in
// this run, the mods known from earlier runs (mods.json in the program folder), and the dashboard's view
// of what each mod contributed.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <stop_token>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/web/routes.h"

namespace corvane::web {

struct ModInfo {
  std::string Name;  // as the mod gave it (case kept)
  std::string Version;
  std::string Author;
  std::string Description;
  Time Registered;  // registration or first note
  Time LastSeen;

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &ModInfo::Name),
                      field("version", &ModInfo::Version),
                      field("author", &ModInfo::Author),
                      field("description", &ModInfo::Description),
                      field("registered", &ModInfo::Registered),
                      field("last_seen", &ModInfo::LastSeen)};
  }
};

struct ApiModItem {
  std::string Name;
  bool Enabled = false;

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &ApiModItem::Name), field("enabled", &ApiModItem::Enabled)};
  }
};

// One row of the dashboard's mods view: the mod's record, then what it contributed.
struct ApiModView {
  std::string Name, Version, Author, Description;
  Time Registered, LastSeen;
  std::string Key;
  bool Connected = false;
  std::vector<ApiModItem> Actions, Triggers;
  std::vector<std::string> Decorators, Schemas;
  bool Enabled = false;

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &ApiModView::Name),
                      field("version", &ApiModView::Version),
                      field("author", &ApiModView::Author),
                      field("description", &ApiModView::Description),
                      field("registered", &ApiModView::Registered),
                      field("last_seen", &ApiModView::LastSeen),
                      field("key", &ApiModView::Key),
                      field("connected", &ApiModView::Connected),
                      field("actions", &ApiModView::Actions),
                      field("triggers", &ApiModView::Triggers),
                      field("decorators", &ApiModView::Decorators),
                      field("schemas", &ApiModView::Schemas),
                      field("enabled", &ApiModView::Enabled)};
  }
};

// What the registries of actions, triggers, template functions and event schemas hold, as the mods view
// needs it: the item's source text ("api:" and the mod for actions and triggers, the mod's name for the
// others), its name (the event type for schemas) and whether it is on.
enum class ModItemKind { Action, Trigger, Decorator, Schema };
struct ModItem {
  std::string Source;
  std::string Name;
  bool Enabled = true;
};
// The registered actions, each with its switch (read after the registry's lock is let go), and the
// triggers, copied under their registry's lock. Called on the dashboard's threads (the mods view, its
// toggle, the overview).
std::vector<ModItem> actionItems();
std::vector<ModItem> triggerItems();

// The template functions, each on, copied under their registry's lock.
std::vector<ModItem> decoratorItems();

// The mod whose item this source is, or "" (built-in, file, embedded and plug-in sources).
std::string modOfSource(std::string_view source);

// The two maps under one lock. Thread-safe; the lock is held only for map work, never while the file is
// read or written.
class ModRegistry {
 public:
  explicit ModRegistry(std::function<std::filesystem::path()> file);
  // Stops the writer, which first writes what is pending.
  ~ModRegistry();
  ModRegistry(const ModRegistry&) = delete;
  ModRegistry& operator=(const ModRegistry&) = delete;

  // Reads the file into the known mods; a missing file changes nothing, a damaged one is moved aside
  // (mods.bad-<time>.json, one log line) before any save can replace it.
  void load();
  // Asks for a write of the union of both maps (the registered record wins), sorted by lower-case name,
  // and returns at once. The registry's writer writes the whole file (to a temporary file, then renamed)
  // from the maps as they stand when it starts, so a burst of saves costs a few writes, not one each. A
  // failed write is logged, and the next save writes again.
  void save();
  // Writes now when a save is pending, after any write under way; the web server calls it as it stops.
  void flush();
  // A mod registered something; new names get a record and a save.
  void note(std::string_view name);
  // Marks a registered mod as seen now; unknown names change nothing.
  void touch(std::string_view name);
  bool loaded(std::string_view name) const;
  // Stores a registration (times set to now) and moves the name out of the known mods; does not save.
  void add(ModInfo info);
  // Copies of the registered records, in key order.
  std::vector<ModInfo> registered() const;
  std::vector<ModInfo> known() const;
  // The dashboard's view of every mod.
  std::vector<ApiModView> views() const;

 private:
  void writeFile();  // the caller holds fileMutex_
  void writeLoop(std::stop_token stop);

  std::function<std::filesystem::path()> file_;
  mutable std::mutex lock_;  // modRegistryLock: guards registered_, known_ and every field of their records
  std::map<std::string, ModInfo> registered_;
  std::map<std::string, ModInfo> known_;
  // Lock order: fileMutex_, then saveMutex_, then lock_.
  std::mutex fileMutex_;  // one write of the file at a time, each from the maps as they stand then
  std::mutex saveMutex_;  // guards pending_ and writer_'s start
  std::condition_variable_any wake_;
  bool pending_ = false;
  std::jthread writer_;  // last: stopped and joined (after its last write) before the members it uses go
};

// The program's registry, over mods.json in the program folder (a part).
ModRegistry& modRegistry();

void loadKnownMods();
void saveKnownMods();
void noteMod(std::string_view name);
std::vector<ApiModView> apiModsList();

// GET /api/fw/apimods and POST /api/fw/apimods/toggle over the given registry.
void webAPIMods(Routes& routes, ModRegistry& registry);

}  // namespace corvane::web
