#pragma once
// The records of the action road: an action as the registry holds it (ActionDef), the user-editable file
// it is built from (ActionFile with its executor, parameters and eligibility rules) and the result of one
// evaluated condition. Records go to and from JSON and YAML through their field tables; the key names
// follow the action file format that mods share, so they are camelCase where the format says so.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::actions {

// An action's parameters: names to texts. Names beginning with "_" are internal ("_forced" = "1" marks a
// run started by hand) and never count for duplicates, notes or memories.
using Params = std::map<std::string, std::string>;

// One condition of an eligibility rule: a template function called for the person, its value compared
// with the expected one.
struct Condition {
  std::string DecoratorName{};
  std::vector<Json> Arguments{};
  std::string ComparisonOperator{};  // empty means equality
  Json ExpectedValue{};              // any value; null is nothing

  static constexpr auto jsonFields() {
    return std::tuple{field("decoratorName", &Condition::DecoratorName), field("arguments", &Condition::Arguments),
                      field("comparisonOperator", &Condition::ComparisonOperator),
                      field("expectedValue", &Condition::ExpectedValue)};
  }
};

struct EligibilityRule {
  std::vector<Condition> Conditions{};
  std::string LogicalOperator{};  // "OR" (any case): one passing condition is enough; anything else: all
  bool Required = false;          // only required rules are evaluated

  static constexpr auto jsonFields() {
    return std::tuple{field("conditions", &EligibilityRule::Conditions),
                      field("logicalOperator", &EligibilityRule::LogicalOperator),
                      field("required", &EligibilityRule::Required)};
  }
};

// One evaluated condition, as the dashboard's rule test shows it.
struct CondResult {
  std::string Decorator{};
  Json Value{};      // what the function returned, normalised
  std::string Op{};  // the operator as written
  Json Expected{};   // the expected value as written
  bool Pass = false;
  std::string Error{};  // the function's error; a condition with an error does not pass

  static constexpr auto jsonFields() {
    return std::tuple{field("decorator", &CondResult::Decorator),
                      field("value", &CondResult::Value),
                      field("op", &CondResult::Op),
                      field("expected", &CondResult::Expected),
                      field("pass", &CondResult::Pass),
                      field("error", &CondResult::Error, Omit::Empty)};
  }
};

// How an action runs: "builtin" (empty: builtin), "game" (one ACT line) or "http" (a mod's callback).
struct Executor {
  std::string Type{};
  std::string Name{};     // builtin: the built-in to run (empty: the file's own name)
  std::string Command{};  // game: the ACT verb
  std::string Target{};   // game: template of the target
  std::string Arg{};      // game: template of the argument
  std::string URL{};      // http: the callback address

  static constexpr auto jsonFields() {
    return std::tuple{field("type", &Executor::Type),
                      field("name", &Executor::Name, Omit::Empty),
                      field("command", &Executor::Command, Omit::Empty),
                      field("target", &Executor::Target, Omit::Empty),
                      field("arg", &Executor::Arg, Omit::Empty),
                      field("url", &Executor::URL, Omit::Empty)};
  }
};

// One parameter: "speaker" for the acting person, "dynamic" for one the model fills in.
struct ParamMap {
  std::string Type{};
  std::string Name{};
  std::string Description{};
  Json Value{};  // stored, not used

  static constexpr auto jsonFields() {
    return std::tuple{field("type", &ParamMap::Type), field("name", &ParamMap::Name, Omit::Empty),
                      field("description", &ParamMap::Description, Omit::Empty),
                      field("value", &ParamMap::Value, Omit::Empty)};
  }
};

// An action file (actions/<Name>.yaml), also the JSON a mod sends. Optional keys are left out when empty.
struct ActionFile {
  std::string Name{};
  std::string Description{};
  std::string Category{};
  std::string Effect{};
  bool Experimental = false;
  actions::Executor Executor{};
  std::vector<ParamMap> ParameterMapping{};
  std::vector<EligibilityRule> EligibilityRules{};
  std::vector<std::string> Tags{};
  std::string Notification{};  // template of the notice after the run
  std::string EventString{};   // template of the "action" event's text
  bool IsShortLived = false;
  std::vector<std::string> TriggeringEvents{};  // kept, not used
  bool Enabled = false;
  std::int64_t DefaultPriority = 0;
  std::string QuestEditorID{};  // kept, not used
  std::string ScriptName{};
  std::string ExecutionFunctionName{};

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &ActionFile::Name),
                      field("description", &ActionFile::Description),
                      field("category", &ActionFile::Category, Omit::Empty),
                      field("effect", &ActionFile::Effect, Omit::Empty),
                      field("experimental", &ActionFile::Experimental, Omit::Empty),
                      field("executor", &ActionFile::Executor),
                      field("parameterMapping", &ActionFile::ParameterMapping),
                      field("eligibilityRules", &ActionFile::EligibilityRules),
                      field("tags", &ActionFile::Tags),
                      field("notification", &ActionFile::Notification, Omit::Empty),
                      field("eventString", &ActionFile::EventString, Omit::Empty),
                      field("isShortLived", &ActionFile::IsShortLived),
                      field("triggeringEventTypes", &ActionFile::TriggeringEvents, Omit::Empty),
                      field("enabled", &ActionFile::Enabled),
                      field("defaultPriority", &ActionFile::DefaultPriority),
                      field("questEditorId", &ActionFile::QuestEditorID, Omit::Empty),
                      field("scriptName", &ActionFile::ScriptName, Omit::Empty),
                      field("executionFunctionName", &ActionFile::ExecutionFunctionName, Omit::Empty)};
  }
};

// What running an action takes: the snapshot current at the run (null before the first), a copy of the
// acting person's record and the parameters. The text returned, when not empty, is the notice shown to
// the player. A run reports no errors: a refusal is a feed line of the kind "action".
using RunFn = std::function<std::string(const SnapshotPtr& world, const npcs::NPC& person, const Params& params)>;
// A plug-in action's own test: the person in the snapshot, a copy of its record, the snapshot.
using EligibleFn = std::function<bool(const Ped& ped, const npcs::NPC& person, const Snapshot& world)>;

// One action of the registry. Never changed once registered: a reload builds new records.
struct ActionDef {
  std::string Name{};
  std::string Category{};
  std::string Description{};  // model-facing; a text holding "{" is rendered as a template
  std::string Params{};       // the parameter hint: the text of a JSON object, empty without parameters
  std::string Effect{};
  bool DefaultOn = false;
  bool Experimental = false;
  std::string When{};
  ActionFile File{};
  std::string Source{};    // "file", "api:" + mod, "plugin:" + plug-in id
  std::string FileName{};  // base name under actions/, empty for mod and plug-in actions
  EligibleFn eligible{};   // consulted for plug-in actions only
  RunFn run{};

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &ActionDef::Name),
                      field("category", &ActionDef::Category),
                      field("description", &ActionDef::Description),
                      field("params", &ActionDef::Params, Omit::Empty),
                      field("effect", &ActionDef::Effect),
                      field("default_on", &ActionDef::DefaultOn),
                      field("experimental", &ActionDef::Experimental),
                      field("when", &ActionDef::When),
                      field("file", &ActionDef::File),
                      field("source", &ActionDef::Source),
                      field("file_name", &ActionDef::FileName)};
  }
};
using ActionPtr = std::shared_ptr<const ActionDef>;

}  // namespace corvane::actions
