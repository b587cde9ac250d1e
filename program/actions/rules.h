#pragma once
// The eligibility rule language: whether a person may take an action now. A rule is a list of
// conditions, each calling one template function for the person and comparing its value with an
// expected one. The built-ins write their rules as one line of text ("is_follower == false; a | b");
// action files and mods give the same rules in structured form. Evaluation calls every condition once
// and does no other work; it holds no lock of its own. Any task.
#include <string>
#include <string_view>
#include <vector>

#include "program/actions/action_def.h"
#include "program/templates/jinja_value.h"

namespace corvane::actions {

// Reads a rule text: rules split at ";", alternatives at "|" (two or more make an "OR" rule), each
// alternative "name [operator [expected]]" (further words ignored). A name ending in "()" is called with
// no argument, any other with the person ("currentActor"). The expected value is read as a plain YAML
// scalar. Empty rules and empty alternatives are skipped.
std::vector<EligibilityRule> parseRuleDSL(std::string_view text);

// One stored argument as the value passed to the function: "actor", "speaker" and "currentActor" become
// the person's id; a text holding "{{" is rendered with the actor and player objects (empty on an error);
// anything else unchanged.
templates::Value resolveArg(const Json& value, std::string_view actorID);

// Whether a value counts as true for the rules: texts unless empty or exactly "false", numbers unless 0
// (not-a-number counts), lists and maps unless empty, booleans when true, never nothing.
bool ruleTruthy(const templates::Value& value);

// One comparison by the operator's text: "" and "==", "!=", "<", ">", "<=", ">=", "contains",
// "not_contains", "is_null", "is_not_null", "is_empty", "is_not_empty"; any other operator fails.
bool compare(const templates::Value& value, std::string_view op, const templates::Value& expected);

struct RulesVerdict {
  bool pass = true;
  std::vector<std::vector<CondResult>> results;  // one list per required rule, in rule order
};
// Evaluates the required rules for the person, every condition of each without stopping early.
RulesVerdict evalRules(const std::vector<EligibilityRule>& rules, std::string_view actorID);
// The same, only the verdict (no result records are built).
bool rulesPass(const std::vector<EligibilityRule>& rules, std::string_view actorID);

// A template value as JSON (floats that JSON cannot carry become null).
Json valueJson(const templates::Value& value);

}  // namespace corvane::actions
