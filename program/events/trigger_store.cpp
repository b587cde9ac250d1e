// The trigger set: the built-in triggers, the trigger files, mods' triggers, and the firing loop.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/plugins_port.h"
#include "program/events/trigger.h"
#include "program/events/trigger_response.h"
#include "program/events/vehicles_port.h"
#include "program/events/web_port.h"
#include "program/events/yaml.h"
#include "program/sessionlog/doclog.h"
#include "program/templates/jinja_syntax.h"

namespace corvane::events {
namespace {

namespace fs = std::filesystem;

// Turns events into trigger responses and keeps the named set they are matched against. Built-ins
// are written out as files at load and read back through the same parser as a user's files, while
// mods hand in their text at run time. Both end up in one map behind the store's mutex, and the
// listing functions return copies taken under it. Firing selects and marks triggers under that
// lock, then runs the responses on copies without it, at once or on the model-work lane, and locks
// again briefly to note the result. Extra built-ins have to be added before loadTriggers for that
// call to write their files.
Json condition(std::string path, std::string op, Json value) {
  return {{"fieldPath", std::move(path)}, {"operator", std::move(op)}, {"value", std::move(value)}};
}

// Leaves Criteria unset, because a built-in is not matched from this record: loadTriggers writes
// it to a file and parseTrigger derives Criteria from RawCriteria when reading it back. The
// criteria keys are sorted so that the file shows them in byte order.
Trigger builtin(std::string name, std::string description, Json criteria, std::string type, std::string content,
                std::string scope, double radius, std::string audience, bool enabled, double probability,
                double cooldown, int priority) {
  Trigger t;
  t.Name = std::move(name);
  t.Description = std::move(description);
  t.RawCriteria = sortedKeys(criteria);
  t.Response.Type = std::move(type);
  t.Response.Content = std::move(content);
  t.Response.TargetScope = std::move(scope);
  t.Response.NearbyRadius = radius;
  t.Audience = std::move(audience);
  t.Enabled = enabled;
  t.Probability = probability;
  t.CooldownSeconds = cooldown;
  t.Priority = priority;
  return t;
}

// What a trigger file holds: the fields a user edits, in file order.
struct TriggerFileForm {
  // triggerFileText fills this form by position, so the members must keep the order of its
  // initializer. Source, FileName and the firing record have no place here and so do not reach the
  // file.
  std::string Name, Description;
  Json RawCriteria;
  TriggerResponse Response;
  std::string Audience;
  bool Enabled = false;
  // Empty means that no roll is made, which differs from 0; an empty value is left out of the
  // file.
  std::optional<double> Probability;
  double CooldownSeconds = 0;
  int Priority = 0;
  bool Interrupt = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("name", &TriggerFileForm::Name),
                      field("description", &TriggerFileForm::Description),
                      field("eventCriteria", &TriggerFileForm::RawCriteria),
                      field("response", &TriggerFileForm::Response),
                      field("audience", &TriggerFileForm::Audience),
                      field("enabled", &TriggerFileForm::Enabled),
                      field("probability", &TriggerFileForm::Probability, Omit::Empty),
                      field("cooldownSeconds", &TriggerFileForm::CooldownSeconds),
                      field("priority", &TriggerFileForm::Priority),
                      field("interrupt", &TriggerFileForm::Interrupt, Omit::Empty)};
  }
};

// The configuration's entry for the name wins in both directions over the trigger's own flag,
// which counts only when there is no entry.
bool enabledNow(const Trigger& t, const Config& config) {
  auto it = config.TriggerStates.find(t.Name);
  return it != config.TriggerStates.end() ? it->second : t.Enabled;
}

struct LoadedFiles {
  std::map<std::string, Trigger> triggers;
  std::map<std::string, std::string> errors;
};

// Takes no lock, so the disk is read while events can still be matched against the current set.
// Errors are keyed by file name, since a file that does not parse may have no usable trigger name.
LoadedFiles readTriggerFiles() {
  LoadedFiles out;
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(triggerFolder(), ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".yaml" && it->is_regular_file(ec)) files.push_back(it->path());
  // Directory order is unspecified. Sorting makes duplicates predictable: if a.yaml and b.yaml
  // both name the trigger "x", the one from b.yaml stays.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    auto text = platform::readWholeFile(path);
    if (!text) continue;
    const std::string base = path.filename().string();
    auto t = parseTrigger(*text);
    if (!t) {
      out.errors[base] = t.error().message;
      logf("trigger {}: {}", base, t.error().message);
      continue;
    }
    // Set after parsing, so the file's text has no say in them. reloadTriggers and
    // registerAPITrigger tell file triggers from mod triggers by this exact Source value.
    t->Source = "file";
    t->FileName = base;
    out.triggers.insert_or_assign(t->Name, std::move(*t));
  }
  return out;
}

}  // namespace

fs::path triggerFolder() { return programFolder() / "triggers"; }

TriggerStore& triggerStore() { return part<TriggerStore>(); }

// The name of a built-in is also its file name. Renaming one here writes a second file while the
// old one stays in the folder and still loads, and a changed text does not reach a folder that
// already has the file.
std::vector<Trigger> builtinTriggers() {
  std::vector<Trigger> out;
  out.push_back(builtin("corvane_companion_reacts_to_crash",
                        "Followers in the car say something when the player crashes.", {{"eventType", "vehicle_crash"}},
                        "npc_dialogue", "*{{ player.name }} just crashed the car with you in it.*", "followers", 0,
                        "followers", true, 0.7, 90, 2));
  out.push_back(builtin("corvane_wanted_player_thought", "The player has a thought when the police chase heats up.",
                        {{"eventType", "wanted_level_changed"},
                         {"schemaConditions", Json::array({condition("stars", "greater_equal", 3)})}},
                        "player_thought",
                        "{{ player.name }} has {{ event_json.stars }} wanted stars and the VCPD is closing in.", "", 0,
                        "player", false, 0.5, 300, 1));
  out.push_back(builtin(
      "corvane_gift_diary", "An NPC who receives a gift writes about it in their diary (diaries become memories).",
      {{"eventType", "item_given"}, {"schemaConditions", Json::array({condition("originator", "equals", "player")})}},
      "diary_entry", "{{ player.name }} gave {{ target }} {{ event_json.item }}.", "target", 0, "target", true, 0.5, 60,
      1));
  out.push_back(builtin("corvane_death_thought",
                        "People who see someone die nearby have a dark thought about it (kept as a memory).",
                        {{"eventType", "death"}}, "npc_thought", "{{ event.text }}. You saw it happen.", "nearby", 25,
                        "nearby_npcs", true, 1, 30, 1));
  // A cooldown of 0 skips the cooldown check in fireTriggers, so two matching events in quick
  // succession can both be narrated.
  out.push_back(builtin("corvane_mod_event_narration",
                        "Example for mod authors: POST /api/v1/events/mod with event_name \"Corvane_Narrate\" and "
                        "str_arg as the text.",
                        {{"eventType", "mod_event"},
                         {"schemaConditions", Json::array({condition("event_name", "equals", "Corvane_Narrate")})}},
                        "direct_narration", "{{ event_json.str_arg }}", "", 0, "nearby_npcs", true, 1, 0, 1));
  return out;
}

// Adds to the list that loadTriggers works from, not to the active set. If two entries share a
// name, the first one's file is written and the second finds it there and is passed over.
void addBuiltinTriggers(std::vector<Trigger> triggers) {
  auto& store = triggerStore();
  std::lock_guard lock(store.mutex);
  for (auto& t : triggers) store.builtins.push_back(std::move(t));
}

// The result has to stay readable by parseTrigger, since this is how built-ins get into the active
// set.
std::string triggerFileText(const Trigger& t) {
  TriggerFileForm form{t.Name,    t.Description, t.RawCriteria,     t.Response, t.Audience,
                       t.Enabled, t.Probability, t.CooldownSeconds, t.Priority, t.Interrupt};
  return std::string(kTriggerHeader) + "\n" + yamlEncode(form);
}

// Touches no shared state, so files and mods can both use it without the lock. An empty text
// decodes to an unchanged Trigger and is therefore reported as a missing name.
Result<Trigger> parseTrigger(std::string_view text) {
  Trigger t;
  TRY(yamlDecode(text, t));
  if (t.Name.empty()) return fail("name is required");
  t.Criteria = TRY(normalizeCriteria(t.RawCriteria));
  if (t.Response.Type.empty()) return fail("response.type is required");
  // Parsed for the error alone and the result dropped: broken content is refused at load instead
  // of failing at the first fire.
  TRY(templates::parseTemplate(t.Name, t.Response.Content));
  if (t.Audience.empty()) t.Audience = "player";
  return t;
}

void loadTriggers() {
  std::error_code ec;
  fs::create_directories(triggerFolder(), ec);
  std::vector<Trigger> builtins;
  {
    auto& store = triggerStore();
    std::lock_guard lock(store.mutex);
    // Copied so that the file writes below happen without the lock, which reloadTriggers later
    // takes itself.
    builtins = store.builtins;
  }
  for (const auto& t : builtins) {
    const fs::path file = triggerFolder() / (t.Name + ".yaml");
    if (fs::exists(file, ec)) continue;  // an edited file is the user's; a deleted one comes back
    (void)platform::writeFileAtomic(file, triggerFileText(t));
  }
  // Comes before the reload so that trigger files it may add to the folder are picked up in the
  // same pass.
  portOf<PluginsPort>()->seedPackTriggers();
  reloadTriggers();
}

// Rebuilds the set from the folder and carries over what must survive. A file trigger whose file
// is gone, or no longer parses, leaves the set together with its counters; mod triggers stay, as
// they have no file to come back from.
void reloadTriggers() {
  LoadedFiles loaded = readTriggerFiles();
  auto& store = triggerStore();
  std::lock_guard lock(store.mutex);
  for (auto& [name, old] : store.triggers) {
    if (old.Source == "file") {
      if (auto it = loaded.triggers.find(name); it != loaded.triggers.end()) {
        // Keeps a running cooldown across an edit: with a cooldown of 300 seconds and a fire 100
        // seconds ago, the trigger still waits 200. Enabled and the other settings come from the
        // file, and a renamed trigger starts afresh.
        it->second.Fired = old.Fired;
        it->second.LastFired = old.LastFired;
      }
    } else {
      // The mod's trigger stays; a user's file of the same name is not used, and says so.
      if (auto it = loaded.triggers.find(name); it != loaded.triggers.end()) {
        // Drops the four characters of "api:", so "api:Foo" is shown as "Foo". The min keeps
        // substr from throwing on a shorter Source.
        const std::string message = fmt::format("{} is registered by the mod {}; this file is not used", quote(name),
                                                old.Source.substr(std::min<std::size_t>(4, old.Source.size())));
        logf("trigger {}: {}", it->second.FileName, message);
        loaded.errors[it->second.FileName] = message;
      }
      // Overwrites the file's trigger of that name, if there is one, and keeps the mod trigger's
      // counters. Moving out of the old map is fine because it is replaced as a whole below.
      loaded.triggers.insert_or_assign(name, std::move(old));
    }
  }
  // Triggers and errors change under the same lock, so a reader does not see a half-merged set.
  store.triggers = std::move(loaded.triggers);
  store.loadErrors = std::move(loaded.errors);
}

// Adds or replaces a trigger in memory; nothing is written to the folder. The name must not belong
// to a file trigger, or the call fails and the set stays as it was.
Result<Trigger> registerAPITrigger(std::string_view text, std::string_view modName) {
  Trigger t = TRY(parseTrigger(text));
  t.Source = "api:" + std::string(modName);
  t.FileName.clear();  // a mod's trigger has no file, whatever its text says
  {
    auto& store = triggerStore();
    std::lock_guard lock(store.mutex);
    // A user's trigger file is never replaced behind the user's back.
    if (auto it = store.triggers.find(t.Name); it != store.triggers.end() && it->second.Source == "file")
      return fail(fmt::format("trigger {} is defined by the file {}; register it under another name", quote(t.Name),
                              it->second.FileName));
    // An earlier mod trigger of this name is replaced whole, even one from another mod, and its
    // cooldown and count are not carried over.
    store.triggers.insert_or_assign(t.Name, t);
  }
  // Reached only after a successful registration, and called with the lock released.
  portOf<WebPort>()->noteMod(std::string(modName));
  return t;
}

// Returns copies in name order, with Enabled showing the state that firing would use,
// configuration included.
std::vector<Trigger> triggerList() {
  auto config = C();
  auto& store = triggerStore();
  std::vector<Trigger> out;
  std::lock_guard lock(store.mutex);
  for (const auto& [name, t] : store.triggers) {
    out.push_back(t);
    out.back().Enabled = enabledNow(t, *config);
  }
  return out;
}

std::vector<TriggerFire> triggerFires() {
  auto& store = triggerStore();
  std::lock_guard lock(store.mutex);
  // The log is appended at the back, so reading it in reverse gives the newest fire first.
  return {store.fires.rbegin(), store.fires.rend()};
}

std::map<std::string, std::string> triggerLoadErrors() {
  auto& store = triggerStore();
  std::lock_guard lock(store.mutex);
  return store.loadErrors;
}

// Changes the set in memory and ignores unknown names. A configuration entry for the trigger still
// outranks this flag, and a reload takes the file's value again.
void switchTriggers(const std::vector<std::string>& names, bool on) {
  auto& store = triggerStore();
  std::lock_guard lock(store.mutex);
  for (const auto& name : names)
    if (auto it = store.triggers.find(name); it != store.triggers.end()) it->second.Enabled = on;
}

namespace {

// The responses that ask a chat model for their text (and so may wait for it).
bool asksTheModel(const std::string& type) {
  // Decides the lane in fireTriggers. A new response type that waits for the model has to be
  // listed here, or it would hold up the events behind it on the records lane.
  return type == "npc_thought" || type == "diary_entry" || type == "player_thought" || type == "player_dialogue";
}

// Runs one selected trigger's response and notes the fire.
void fireOne(const Trigger& t, const Event& event) {
  auto [output, error] = runTrigger(t, event);  // outside the lock: it may wait for the model
  const std::string errorText = error ? error->message : "";
  {
    auto& store = triggerStore();
    std::lock_guard lock(store.mutex);
    // Looked up again by name, because a reload may have removed or replaced the trigger while the
    // response ran. A success stores an empty text, which clears an earlier error.
    if (auto it = store.triggers.find(t.Name); it != store.triggers.end()) it->second.LastError = errorText;
    store.fires.push_back({timeNow(), t.Name, event.Type + ": " + truncate(event.Text, 120), t.Response.Type,
                           truncate(output, 400), errorText});
    while (store.fires.size() > kFireLogSize) store.fires.pop_front();
  }
  publish("trigger", t.Name, fmt::format("{} → {} {}", t.Name, t.Response.Type, truncate(output, 100)));
  docWrite("trigger",
           fmt::format("{} on {} → {}: {} {}", t.Name, event.Type, t.Response.Type, truncate(output, 300), errorText));
}

}  // namespace

// Cheap checks come first and the random roll last, so a trigger that does not match uses up
// neither a roll nor its cooldown.
void fireTriggers(const Event& event) {
  auto config = C();
  if (!config->TriggersEnabled) return;
  std::vector<Trigger> selected;
  {
    auto& store = triggerStore();
    std::lock_guard lock(store.mutex);
    const auto now = clock().now();
    std::optional<templates::Map> fields;  // built once, when a trigger gets that far
    for (auto& [name, t] : store.triggers) {
      if (!enabledNow(t, *config)) continue;
      // A trigger that has not fired yet has no cooldown to wait for. With 90 seconds, an event 60
      // seconds after the last fire is skipped, while one at exactly 90 passes.
      if (t.CooldownSeconds > 0 && !t.LastFired.isZero() &&
          std::chrono::duration<double>(now - t.LastFired.at()).count() < t.CooldownSeconds)
        continue;
      if (!fields) fields = eventFields(event);
      if (!criteriaMatchFields(t.Criteria, event.Type, *fields)) continue;
      // Keeps the driving remarks from repeating on one ride. It is asked after the criteria
      // match, so the port is consulted just for triggers that would otherwise go on to the roll.
      if ((event.Kind == "ran_red_light" || event.Kind == "speeding") && portOf<VehiclesPort>()->driveNagged())
        continue;
      if (event.Kind == "ran_red_light" && portOf<VehiclesPort>()->redLightNagged()) continue;
      // No probability means no roll. With 0.7, a roll of 0.42 fires and 0.85 does not. The
      // negated form also rejects a NaN probability, which a plain greater-than test would let
      // through.
      if (t.Probability && !(randomUnit() <= *t.Probability)) continue;
      // Marked at selection, not when the response ends, so further events during a slow model
      // call find the cooldown already running. A response dropped from its lane has used up its
      // cooldown too.
      t.LastFired = Time(now);
      ++t.Fired;
      selected.push_back(t);
    }
  }
  // Higher priority goes first. The sort is stable, so equal priorities keep the map's name order:
  // a, b and c with 1, 2 and 1 run as b, a, c.
  std::stable_sort(selected.begin(), selected.end(),
                   [](const Trigger& a, const Trigger& b) { return a.Priority > b.Priority; });
  // Matched on the records lane (see laneOf): what asks the model waits for it on the model-work lane,
  // where a burst may drop it (counted and logged); the rest runs here, behind no model and never dropped.
  for (auto& t : selected) {
    if (!asksTheModel(t.Response.Type)) {
      fireOne(t, event);
      continue;
    }
    // The task may outlive this call, so it owns the trigger and a copy of the event. A direct
    // response of lower priority can therefore finish before this one.
    runInLane(Lane::ModelWork, "fireTriggers", [t = std::move(t), event](std::stop_token) { fireOne(t, event); });
  }
}

}  // namespace corvane::events
