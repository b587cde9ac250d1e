/*
 * Remembers which mods have used the API, keeps them in mods.json, and joins each with the
 * actions, triggers, decorators and schemas it supplied. ModRegistry holds two maps keyed by
 * lower-cased name: known_ is filled from the file and registered_ during this run, and views()
 * merges them. Saving is asynchronous: save() raises a flag, the writer thread wakes and flush()
 * writes. lock_ guards the maps, saveMutex_ the flag and the thread's start, and fileMutex_ the
 * write itself. The web routes at the end show the views and switch a mod's items on or off.
 */
#include "program/web/modapi/mods.h"

#include <algorithm>
#include <chrono>

#include "platform/files.h"
#include "program/actions/action_registry.h"
#include "program/base/damaged.h"
#include "program/base/jsonstream.h"
#include "program/base/log.h"
#include "program/base/clock.h"
#include "program/config/config.h"
#include "program/events/schema.h"
#include "program/events/trigger.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/templates/decorators.h"
#include "program/web/json_replies.h"
#include "program/web/server.h"

namespace corvane::web {
namespace {

// A registered mod counts as connected while its last sign of life is less than this long ago.
constexpr auto kConnectedFor = std::chrono::seconds(180);

// The event schemas, each on, copied under the schema table's lock.
std::vector<ModItem> schemaItems() {
  std::vector<ModItem> items;
  for (const auto& schema : events::schemaList()) items.push_back({schema->Source, schema->Type, true});
  return items;
}

std::vector<ModItem> itemsOf(ModItemKind kind) {
  switch (kind) {
    case ModItemKind::Action: return actionItems();
    case ModItemKind::Trigger: return triggerItems();
    case ModItemKind::Decorator: return decoratorItems();
    case ModItemKind::Schema: return schemaItems();
  }
  return {};
}

// "key" is compared exactly with ApiModView's Key, which is lower-case, so a display name with
// capitals matches nothing.
struct ToggleBody {
  std::string Key;
  bool On = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("key", &ToggleBody::Key), field("on", &ToggleBody::On)};
  }
};

// The action switches live in the configuration, so they outlast the run. Saves also when nothing matched.
Result<void> switchActions(const std::vector<std::string>& names, bool on) {
  return updateConfig([&](Config& config) {
    // The index adds an entry for an action that has none yet, so a first switch is recorded too.
    for (const auto& name : names) config.Actions[name].Enabled = on;
  });
}

}  // namespace

std::vector<ModItem> actionItems() {
  std::vector<ModItem> items;
  // The false is a placeholder that the next loop replaces with the action's real switch.
  for (const auto& a : actions::registeredActions()) items.push_back({a->Source, a->Name, false});
  for (auto& item : items) item.Enabled = actions::actionEnabled(item.Name);
  return items;
}

std::vector<ModItem> triggerItems() {
  std::vector<ModItem> items;
  for (const auto& t : events::triggerList()) items.push_back({t.Source, t.Name, t.Enabled});
  return items;
}

std::vector<ModItem> decoratorItems() {
  std::vector<ModItem> items;
  for (const auto& d : templates::decoratorList()) items.push_back({d.Source, d.Name, true});
  return items;
}

// Gives the mod behind a source, or an empty string for the program's own sources. "api:Foo" and
// "Foo" both give "Foo", while "builtin" and "plugin:Foo" give nothing. A bare "api" stays "api",
// which views() shows as the unnamed clients.
std::string modOfSource(std::string_view source) {
  if (source.starts_with("api:")) return std::string(source.substr(4));
  if (source.empty() || source == "builtin" || source == "file" || source == "embedded" || source == "plugin" ||
      source.starts_with("plugin:"))
    return {};
  return std::string(source);
}

ModRegistry::ModRegistry(std::function<std::filesystem::path()> file) : file_(std::move(file)) {}

// Fills known_ from the file. A file that can't be read leaves the registry as it is.
void ModRegistry::load() {
  auto path = file_();
  removeStaleTemporary(path);
  auto text = platform::readWholeFile(path);
  if (!text) return;
  std::vector<ModInfo> records;
  if (auto decoded = decodeJson(*text, records); !decoded) {
    // The next save would replace the file: the user's copy goes aside first.
    auto aside = moveDamagedAside(path, "mods");
    logf("mods: {} is damaged ({}); {}", path.string(), decoded.error().message,
         aside ? "kept as " + aside->filename().string() : "it could not be kept aside: " + aside.error().message);
    return;
  }
  // Taken only now, so other callers don't wait while the file is read and decoded.
  std::lock_guard lock(lock_);
  for (auto& record : records) {
    std::string key = lowerAscii(record.Name);
    // A mod already registered in this run keeps its newer record. Of two file entries whose names
    // differ only in case, the later one wins.
    if (key.empty() || registered_.contains(key)) continue;
    known_[key] = std::move(record);
  }
}

// The thread uses this object's locks and maps, so it must end before they are destroyed. A save
// still pending is written during the join.
ModRegistry::~ModRegistry() {
  if (writer_.joinable()) {
    writer_.request_stop();
    writer_.join();
  }
}

// Only sets the flag and wakes the writer, so the caller doesn't wait for the disk. Several calls
// before the writer gets there end in one write. The thread is started by the first save.
void ModRegistry::save() {
  {
    std::lock_guard lock(saveMutex_);
    pending_ = true;
    if (!writer_.joinable()) writer_ = std::jthread([this](std::stop_token stop) { writeLoop(stop); });
  }
  wake_.notify_one();
}

// fileMutex_ is held for the whole write, so two flushes can't write at once and a second caller
// returns only after the first has finished. The flag is cleared before the write: a save() that
// arrives during it sets the flag again and gets a write of its own.
void ModRegistry::flush() {
  std::lock_guard saving(fileMutex_);
  {
    std::lock_guard lock(saveMutex_);
    if (!std::exchange(pending_, false)) return;
  }
  writeFile();
}

void ModRegistry::writeLoop(std::stop_token stop) {
  for (;;) {
    {
      std::unique_lock lock(saveMutex_);
      // A stop with a save pending still writes it.
      if (!wake_.wait(lock, stop, [this] { return pending_; })) return;
    }
    // Outside the block above, because flush() locks saveMutex_ itself and would deadlock if this
    // thread still held it.
    flush();
  }
}

// Copies the records under lock_, then encodes and writes without it, so API calls aren't held up
// by the disk.
void ModRegistry::writeFile() {
  std::vector<ModInfo> records;
  {
    std::lock_guard lock(lock_);
    // Starts from the file's records and lays this run's over them, so a mod found in both is
    // written once, with its newer record.
    std::map<std::string, ModInfo> all = known_;
    for (const auto& [key, record] : registered_) all[key] = record;
    for (auto& [key, record] : all) records.push_back(std::move(record));
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const ModInfo& a, const ModInfo& b) { return lowerAscii(a.Name) < lowerAscii(b.Name); });
  auto text = encodeJson(records, JsonStyle{.indent = 2});
  auto written = text ? platform::writeFileAtomic(file_(), *text) : Result<void>(std::unexpected(text.error()));
  // Saved again at the next registration.
  if (!written) logf("mods: {}", written.error().message);
}

// Records that a mod was heard from. A name found in either map only gets a new LastSeen, and a
// known mod stays in known_. An unseen name gets a record in registered_.
void ModRegistry::note(std::string_view name) {
  std::string key = lowerAscii(trimSpace(name));
  // These names stand for the program's own sources or for clients without a name, so they never
  // become a mod record.
  if (key.empty() || key == "api" || key == "builtin" || key == "file") return;
  bool created = false;
  {
    std::lock_guard lock(lock_);
    Time now = timeNow();
    ModInfo* record = nullptr;
    if (auto it = registered_.find(key); it != registered_.end()) record = &it->second;
    else if (auto known = known_.find(key); known != known_.end()) record = &known->second;
    if (!record) {
      record = &registered_[key];
      record->Name = std::string(name);
      record->Registered = now;
      created = true;
    }
    record->LastSeen = now;
  }
  // Called after lock_ is released, and only for a new name. A newer LastSeen alone reaches the
  // file with the next write.
  if (created) save();
}

// Refreshes mods in registered_ only and ignores other names. It doesn't ask for a save.
void ModRegistry::touch(std::string_view name) {
  std::lock_guard lock(lock_);
  if (auto it = registered_.find(lowerAscii(name)); it != registered_.end()) it->second.LastSeen = timeNow();
}

bool ModRegistry::loaded(std::string_view name) const {
  std::lock_guard lock(lock_);
  return registered_.contains(lowerAscii(name));
}

// Replaces any earlier record of the same name, its registration time included. The key is taken
// before info is moved away, and the known_ entry is erased so that the mod is held in one map
// only. The caller has to ask for the save.
void ModRegistry::add(ModInfo info) {
  Time now = timeNow();
  info.Registered = now;
  info.LastSeen = now;
  std::string key = lowerAscii(info.Name);
  std::lock_guard lock(lock_);
  registered_[key] = std::move(info);
  known_.erase(key);
}

std::vector<ModInfo> ModRegistry::registered() const {
  std::lock_guard lock(lock_);
  std::vector<ModInfo> out;
  for (const auto& [key, record] : registered_) out.push_back(record);
  return out;
}

std::vector<ModInfo> ModRegistry::known() const {
  std::lock_guard lock(lock_);
  std::vector<ModInfo> out;
  for (const auto& [key, record] : known_) out.push_back(record);
  return out;
}

// Builds one view for each mod, from its record, its items or both. A mod that has items but no
// record still appears, under the name in its source.
std::vector<ApiModView> ModRegistry::views() const {
  std::map<std::string, ApiModView> views;
  // Finds or creates the view for a name, ignoring case. The returned reference stays valid while
  // more views are added, because std::map doesn't move its elements.
  auto viewOf = [&](std::string_view name) -> ApiModView& {
    std::string key = lowerAscii(name);
    auto [it, fresh] = views.try_emplace(key);
    if (fresh) {
      it->second.Name = key == "api" ? "Unnamed API clients" : std::string(name);
      it->second.Key = key;
    }
    return it->second;
  };
  auto fill = [](ApiModView& v, const std::string& key, const ModInfo& r) {
    v.Name = r.Name;
    v.Version = r.Version;
    v.Author = r.Author;
    v.Description = r.Description;
    v.Registered = r.Registered;
    v.LastSeen = r.LastSeen;
    v.Key = key;
  };
  SystemTime now = clock().now();
  {
    std::lock_guard lock(lock_);
    // Known records go first so that a registered one with the same key overwrites them. Only
    // registered records can be marked connected.
    for (const auto& [key, record] : known_) fill(viewOf(record.Name), key, record);
    for (const auto& [key, record] : registered_) {
      ApiModView& v = viewOf(record.Name);
      fill(v, key, record);
      v.Connected = !record.LastSeen.isZero() && now - record.LastSeen.at() < kConnectedFor;
    }
  }
  // Each lister takes its registry's lock by itself; none is held together with another.
  for (const auto& item : itemsOf(ModItemKind::Action))
    if (auto mod = modOfSource(item.Source); !mod.empty()) viewOf(mod).Actions.push_back({item.Name, item.Enabled});
  for (const auto& item : itemsOf(ModItemKind::Trigger))
    if (auto mod = modOfSource(item.Source); !mod.empty()) viewOf(mod).Triggers.push_back({item.Name, item.Enabled});
  for (const auto& item : itemsOf(ModItemKind::Decorator))
    if (auto mod = modOfSource(item.Source); !mod.empty()) viewOf(mod).Decorators.push_back(item.Name);
  for (const auto& item : itemsOf(ModItemKind::Schema))
    if (auto mod = modOfSource(item.Source); !mod.empty()) viewOf(mod).Schemas.push_back(item.Name);

  std::vector<ApiModView> out;
  for (auto& [key, v] : views) {
    auto byName = [](const ApiModItem& a, const ApiModItem& b) { return a.Name < b.Name; };
    std::stable_sort(v.Actions.begin(), v.Actions.end(), byName);
    std::stable_sort(v.Triggers.begin(), v.Triggers.end(), byName);
    std::sort(v.Decorators.begin(), v.Decorators.end());
    std::sort(v.Schemas.begin(), v.Schemas.end());
    auto on = [](const ApiModItem& i) { return i.Enabled; };
    // True only if the mod has at least one action or trigger and all of them are on. The size
    // test is needed because all_of is true for an empty list: a mod with decorators alone gets
    // false.
    v.Enabled = v.Actions.size() + v.Triggers.size() > 0 && std::all_of(v.Actions.begin(), v.Actions.end(), on) &&
                std::all_of(v.Triggers.begin(), v.Triggers.end(), on);
    out.push_back(std::move(v));
  }
  // Connected mods come first, and each group is ordered by name without regard to case.
  std::stable_sort(out.begin(), out.end(), [](const ApiModView& a, const ApiModView& b) {
    if (a.Connected != b.Connected) return a.Connected;
    return lowerAscii(a.Name) < lowerAscii(b.Name);
  });
  return out;
}

namespace {
struct ProgramMods {
  // The path is given as a function, so programFolder() is asked at each load or write and not
  // when the registry is built.
  ModRegistry registry{[] { return programFolder() / "mods.json"; }};
};
}  // namespace

ModRegistry& modRegistry() { return part<ProgramMods>().registry; }

void loadKnownMods() { modRegistry().load(); }
void saveKnownMods() { modRegistry().save(); }
void noteMod(std::string_view name) { modRegistry().note(name); }
std::vector<ApiModView> apiModsList() { return modRegistry().views(); }

// The handlers keep a reference to the registry, so it must outlive the routes.
void webAPIMods(Routes& routes, ModRegistry& registry) {
  routes.handle("GET /api/fw/apimods", [&registry](Request&, Reply& reply) { writeJSON(reply, registry.views()); });
  routes.handle("POST /api/fw/apimods/toggle", [&registry](Request& request, Reply& reply) {
    ToggleBody body;
    if (!readJSON(request, body) || body.Key.empty()) return fail(reply, 400, "key is required");
    std::vector<std::string> actions;
    for (const auto& view : registry.views()) {
      // Keys are unique in the views, so at most one passes. If none does, nothing is switched and
      // the reply is still the current list.
      if (view.Key != body.Key) continue;
      for (const auto& a : view.Actions) actions.push_back(a.Name);
      std::vector<std::string> triggers;
      for (const auto& t : view.Triggers) triggers.push_back(t.Name);
      if (!triggers.empty()) events::switchTriggers(triggers, body.On);
    }
    // The actions are switched in one configuration update after the loop. A true result means
    // that a reply has already been given, so nothing more may be written.
    if (answeredUnsaved(reply, switchActions(actions, body.On))) return;
    // The views are built again so that the reply shows the switches as they now stand.
    writeJSON(reply, registry.views());
  });
}

}  // namespace corvane::web
