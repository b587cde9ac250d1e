#pragma once
// Triggers: small rules kept in YAML files in "triggers/" of the program folder (or registered by mods)
// that say "when an event like this happens, let these people react so". This header holds the trigger
// record and its file form, loading and reloading the files, checking a trigger, matching events, and
// the firing loop every dispatched event runs through. What a fired trigger does is trigger_response.h.
//
// The trigger lock guards the trigger set, the load errors and the fire log. While it is held during
// selection the configuration is read, the event's fields are built and the ride checks are asked (each
// takes its own lock briefly), so the trigger lock comes first; responses run outside it on copies.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/events/event.h"

namespace corvane::events {

inline constexpr std::size_t kFireLogSize = 200;
inline constexpr std::string_view kTriggerHeader =
    "# Corvane trigger (Glenmoor trigger format). Docs: the dashboard's Triggers page.";

struct SchemaCondition {
  std::string FieldPath;
  std::string Operator;
  Json Value;
  std::optional<bool> CaseSensitive;  // unset: true

  static constexpr auto jsonFields() {
    return std::tuple{field("fieldPath", &SchemaCondition::FieldPath), field("operator", &SchemaCondition::Operator),
                      field("value", &SchemaCondition::Value),
                      field("caseSensitive", &SchemaCondition::CaseSensitive, Omit::Empty)};
  }
};

struct EventCriteria {
  std::string EventType;  // a schema's type, or "*"
  std::vector<SchemaCondition> SchemaConditions;
  std::string LogicalOperator;  // "OR" in any case: any condition suffices; else all are needed

  static constexpr auto jsonFields() {
    return std::tuple{field("eventType", &EventCriteria::EventType),
                      field("schemaConditions", &EventCriteria::SchemaConditions),
                      field("logicalOperator", &EventCriteria::LogicalOperator, Omit::Empty)};
  }
};

struct TriggerResponse {
  std::string Type;
  std::string Content;      // a template
  std::string TargetScope;  // overrides the trigger's audience
  double NearbyRadius = 0;  // metres
  std::string TargetName;   // for the scope "named"
  std::string EffectID;

  static constexpr auto jsonFields() {
    return std::tuple{field("type", &TriggerResponse::Type),
                      field("content", &TriggerResponse::Content),
                      field("targetScope", &TriggerResponse::TargetScope, Omit::Empty),
                      field("nearbyRadius", &TriggerResponse::NearbyRadius, Omit::Empty),
                      field("targetName", &TriggerResponse::TargetName, Omit::Empty),
                      field("effectId", &TriggerResponse::EffectID, Omit::Empty)};
  }
};

struct Trigger {
  std::string Name;
  std::string Description;
  std::vector<EventCriteria> Criteria;  // the checked form of RawCriteria; never read or written
  Json RawCriteria;                     // as written: one mapping or a list of mappings
  TriggerResponse Response;
  std::string Audience;  // "player" when empty
  bool Enabled = false;
  std::optional<double> Probability;
  double CooldownSeconds = 0;
  int Priority = 0;
  bool Interrupt = false;
  std::string Source;    // "file", or "api:" and the mod's name
  std::string FileName;  // base name of the trigger's file
  std::int64_t Fired = 0;
  Time LastFired;
  std::string LastError;

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &Trigger::Name),
                      field("description", &Trigger::Description),
                      field("eventCriteria", &Trigger::RawCriteria),
                      field("response", &Trigger::Response),
                      field("audience", &Trigger::Audience),
                      field("enabled", &Trigger::Enabled),
                      field("probability", &Trigger::Probability, Omit::Empty),
                      field("cooldownSeconds", &Trigger::CooldownSeconds),
                      field("priority", &Trigger::Priority),
                      field("interrupt", &Trigger::Interrupt, Omit::Empty),
                      field("source", &Trigger::Source),
                      field("file_name", &Trigger::FileName, Omit::Empty),
                      field("fired", &Trigger::Fired),
                      field("last_fired", &Trigger::LastFired),
                      field("last_error", &Trigger::LastError, Omit::Empty)};
  }
};

// One entry of the fire log.
struct TriggerFire {
  corvane::Time Time;
  std::string Trigger;
  std::string Event;     // type ": " text (120 characters)
  std::string Response;  // the response type
  std::string Output;    // 400 characters
  std::string Error;

  static constexpr auto jsonFields() {
    return std::tuple{field("time", &TriggerFire::Time),     field("trigger", &TriggerFire::Trigger),
                      field("event", &TriggerFire::Event),   field("response", &TriggerFire::Response),
                      field("output", &TriggerFire::Output), field("error", &TriggerFire::Error, Omit::Empty)};
  }
};

// The trigger state (a part of the program).
struct TriggerStore {
  std::mutex mutex;  // the trigger lock: guards triggers, loadErrors and fires
  std::map<std::string, Trigger> triggers;
  std::map<std::string, std::string> loadErrors;  // file base name -> error of its last load
  std::deque<TriggerFire> fires;                  // oldest first, at most kFireLogSize
  // The built-in triggers: this area's five, then those other areas append from their install steps.
  // Read only by loadTriggers.
  std::vector<Trigger> builtins;
};
TriggerStore& triggerStore();

// The five triggers of the events area.
std::vector<Trigger> builtinTriggers();
// Adds built-in triggers of another area (before loadTriggers runs).
void addBuiltinTriggers(std::vector<Trigger> triggers);

// The text a trigger file holds: the header line, then the file form.
std::string triggerFileText(const Trigger& trigger);

// Reads and checks one trigger.
Result<Trigger> parseTrigger(std::string_view text);
Result<std::vector<EventCriteria>> normalizeCriteria(const Json& raw);

// The folder "triggers" of the program folder.
std::filesystem::path triggerFolder();

// At start: writes the missing built-in files, lets the companion pack add its files, loads all.
void loadTriggers();
// Reads the folder again and swaps in the new set, carrying over counters and mods' triggers.
void reloadTriggers();
// A mod's trigger: kept in memory across reloads, replacing any trigger of its name.
Result<Trigger> registerAPITrigger(std::string_view text, std::string_view modName);
// Copies of every trigger (the switch of trigger_states applied), by name.
std::vector<Trigger> triggerList();
// The fire log, newest first.
std::vector<TriggerFire> triggerFires();
// The load errors of the last reload, by file base name.
std::map<std::string, std::string> triggerLoadErrors();
// Sets Enabled on each loaded trigger of these names.
void switchTriggers(const std::vector<std::string>& names, bool on);

// Runs the triggers an event selects, highest priority first, on the calling task.
void fireTriggers(const Event& event);

// Matching.
bool criteriaMatch(const std::vector<EventCriteria>& criteria, const Event& event);
bool criteriaMatchFields(const std::vector<EventCriteria>& criteria, std::string_view type,
                         const templates::Map& fields);
bool condMatch(const SchemaCondition& condition, const templates::Map& fields);
// The value at a dotted path of a field map ("a.b"), found even when it is null.
std::optional<templates::Value> fieldAt(const templates::Map& fields, std::string_view path);

}  // namespace corvane::events
