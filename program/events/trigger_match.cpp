// Checking trigger criteria and matching an event against them.
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/events/schema.h"
#include "program/events/trigger.h"
#include "program/events/yaml.h"
#include "program/templates/jinja_value.h"
#include "program/templates/unicode_case.h"

namespace corvane::events {
namespace {

using templates::Value;

// normalizeCriteria accepts just these names, spelled exactly so, and condMatch has a branch for
// each. A name added here without a branch there passes the check but never matches. Keep the
// array size equal to the number of names: spare entries would be empty strings, and isOperator
// would then accept an empty operator.
constexpr std::array<std::string_view, 16> kOperators = {"equals",      "not_equals", "contains",      "not_contains",
                                                         "starts_with", "ends_with",  "greater_than",  "greater_equal",
                                                         "less_than",   "less_equal", "length_equals", "length_greater",
                                                         "length_less", "regex",      "has_field",     "not_has_field"};

bool isOperator(std::string_view op) {
  for (auto known : kOperators)
    if (op == known) return true;
  return false;
}

// Both sides of a text comparison go through here with the same flag, so case folding can't apply
// to one side alone.
std::string textForm(const Value& v, bool caseSensitive) {
  std::string t = templates::jString(v);
  return caseSensitive ? t : templates::mapRunes(t, templates::lowerRune);
}

// A value that is neither a list nor a string counts as length 0, so length_equals 0 also holds
// for a number or a map that is present.
std::size_t lengthOf(const Value& v) {
  if (v.kind() == Value::Kind::List) return v.asList().size();
  if (v.kind() == Value::Kind::String) return v.asString().size();
  return 0;
}

double integerOf(const Value& v) {
  if (v.kind() == Value::Kind::Int) return static_cast<double>(v.asInt());
  // Fractions are cut toward zero: a criterion of 2.9 becomes 2, so length_equals 2.9 holds for a
  // list of two.
  return std::trunc(templates::jFloat(v));
}

bool equalsOp(const Value& f, const Value& v, bool cs) {
  // The kind of the criterion's value decides, not the field's: with a number in the criterion the
  // field is converted too, so 5 equals 5.0 whatever their text forms are.
  if (v.isNumber()) return templates::jFloat(f) == templates::jFloat(v);
  return textForm(f, cs) == textForm(v, cs);
}

// A list needs one whole element equal to the needle, other values need it as a substring: "swo"
// is found in the text "sword" but not in the list ["sword"].
bool containsOp(const Value& f, const Value& v, bool cs) {
  const std::string needle = textForm(v, cs);
  if (f.kind() == Value::Kind::List) {
    for (const auto& e : f.asList())
      if (textForm(e, cs) == needle) return true;
    return false;
  }
  return textForm(f, cs).find(needle) != std::string::npos;
}

}  // namespace

// Accepts a list of criteria or a single object and stops at the first thing wrong. An empty list
// is accepted, but criteriaMatchFields then has nothing that could hold and matches no event.
Result<std::vector<EventCriteria>> normalizeCriteria(const Json& raw) {
  std::vector<EventCriteria> out;
  // Through the YAML text and back, so the same key rules apply as in the file.
  if (raw.is_array()) {
    TRY(yamlDecode(yamlEncode(raw), out));
  } else if (raw.is_object()) {
    EventCriteria one;
    TRY(yamlDecode(yamlEncode(raw), one));
    out.push_back(std::move(one));
  } else {
    return fail("eventCriteria is required");
  }
  for (const auto& c : out) {
    if (c.EventType.empty()) return fail("eventCriteria.eventType is required");
    // The wildcard "*" has no schema of its own, so it skips the lookup.
    if (c.EventType != "*" && !getSchema(c.EventType))
      return fail(fmt::format("unknown eventType {} (see Game Assets > Event types)", quote(c.EventType)));
    for (const auto& cond : c.SchemaConditions) {
      if (!isOperator(cond.Operator)) return fail(fmt::format("unknown operator {}", quote(cond.Operator)));
      // Compiled here just to report a bad pattern early; the result is dropped and condMatch
      // compiles the pattern again for each check.
      if (cond.Operator == "regex")
        if (auto ok = Regex::compile(templates::jString(templates::jValue(cond.Value))); !ok)
          return fail("bad regex: " + ok.error().message);
    }
  }
  return out;
}

// Walks the maps one path part at a time. For "a.b" the first round looks up "a" and sets start to
// 2, the second finds no further dot and returns the value under "b". A key that itself contains a
// dot can't be reached.
std::optional<Value> fieldAt(const templates::Map& fields, std::string_view path) {
  const templates::Map* current = &fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = path.find('.', start);
    std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    auto it = current->find(part);
    if (it == current->end()) return std::nullopt;
    if (dot == std::string_view::npos) return it->second;
    // Only maps can be entered, so a path that leads on through a list or a plain value counts as
    // a missing field.
    if (it->second.kind() != Value::Kind::Map) return std::nullopt;
    current = &it->second.asMap();
    start = dot + 1;
  }
}

bool condMatch(const SchemaCondition& condition, const templates::Map& fields) {
  const std::string& op = condition.Operator;
  auto found = fieldAt(fields, condition.FieldPath);
  // The two presence checks come before the missing-field rule below, which would otherwise answer
  // false for not_has_field.
  if (op == "has_field") return found.has_value();
  if (op == "not_has_field") return !found.has_value();
  // A missing field fulfils just the two negative operators. Every comparison after this line can
  // rely on a value being there.
  if (!found) return op == "not_equals" || op == "not_contains";
  const bool cs = condition.CaseSensitive.value_or(true);
  const Value& f = *found;
  const Value v = templates::jValue(condition.Value);
  if (op == "equals") return equalsOp(f, v, cs);
  if (op == "not_equals") return textForm(f, cs) != textForm(v, cs);
  if (op == "contains") return containsOp(f, v, cs);
  if (op == "not_contains") return !containsOp(f, v, cs);
  if (op == "starts_with") return textForm(f, cs).starts_with(textForm(v, cs));
  if (op == "ends_with") return textForm(f, cs).ends_with(textForm(v, cs));
  if (op == "greater_than") return templates::jFloat(f) > templates::jFloat(v);
  if (op == "greater_equal") return templates::jFloat(f) >= templates::jFloat(v);
  if (op == "less_than") return templates::jFloat(f) < templates::jFloat(v);
  if (op == "less_equal") return templates::jFloat(f) <= templates::jFloat(v);
  if (op == "length_equals") return static_cast<double>(lengthOf(f)) == integerOf(v);
  if (op == "length_greater") return static_cast<double>(lengthOf(f)) > integerOf(v);
  if (op == "length_less") return static_cast<double>(lengthOf(f)) < integerOf(v);
  if (op == "regex") {
    std::string pattern = templates::jString(v);
    if (!cs) pattern = "(?i)" + pattern;
    // Patterns from files and mods: matched in time linear in the field, whatever its length.
    auto re = Regex::compile(pattern);
    // A pattern that doesn't compile counts as no match instead of an error.
    return re && re->find(templates::jString(f));
  }
  return false;
}

// The criteria are alternatives: the first one whose type fits and whose conditions hold decides.
// The logical operator joins only the conditions inside one criterion.
bool criteriaMatchFields(const std::vector<EventCriteria>& criteria, std::string_view type,
                         const templates::Map& fields) {
  for (const auto& c : criteria) {
    if (c.EventType != "*" && c.EventType != type) continue;
    // Any spelling of "or" counts, such as "Or"; everything else, an empty operator included,
    // means that all conditions must hold.
    const bool any = templates::mapRunes(c.LogicalOperator, templates::upperRune) == "OR";
    bool holds;
    if (any) {
      // Without conditions the type alone is enough, in this mode as in the other; starting from
      // false would make an empty OR list match nothing.
      holds = c.SchemaConditions.empty();
      for (const auto& cond : c.SchemaConditions)
        if (condMatch(cond, fields)) {
          holds = true;
          break;
        }
    } else {
      holds = true;
      for (const auto& cond : c.SchemaConditions)
        if (!condMatch(cond, fields)) {
          holds = false;
          break;
        }
    }
    if (holds) return true;
  }
  return false;
}

bool criteriaMatch(const std::vector<EventCriteria>& criteria, const Event& event) {
  return criteriaMatchFields(criteria, event.Type, eventFields(event));
}

}  // namespace corvane::events
