/*
 * Turns short rule texts into conditions and tests them for an actor with the functions registered
 * for templates. For each condition the arguments are resolved, the function is called by name,
 * and its value is compared with the expected one; the number of passes then decides the rule. Two
 * evaluators share these steps: one keeps each condition's result for display or logs, the other
 * returns only the verdict. Each takes the function map once at its start, so all conditions of a
 * run see the same functions.
 */
#include "program/actions/rules.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "program/base/text.h"
#include "program/events/yaml.h"
#include "program/templates/actors.h"
#include "program/templates/decorators.h"
#include "program/templates/jinja_eval.h"

namespace corvane::actions {
namespace {

using templates::Value;

// Keeps empty pieces: "a;;b" gives "a", "" and "b", and empty text gives one empty piece. The
// pieces are views, so the text must outlive them.
std::vector<std::string_view> splitAt(std::string_view text, char at) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(at, start);
    out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// Runs of blanks count as one gap and give no empty words: " a  b " gives "a" and "b". These are
// views into the text as well.
std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// A condition written as a bare function name has no operator and is tested for equality.
bool isEqualOp(std::string_view op) { return op.empty() || op == "=="; }

// When jContains says no, both sides are compared as text without regard to case, so "Downtown"
// contains "TOWN". An expected value whose text is empty is found in every value.
bool contains(const Value& value, const Value& expected) {
  if (templates::jContains(value, expected)) return true;
  return lowerAscii(templates::jString(value)).find(lowerAscii(templates::jString(expected))) != std::string::npos;
}

// What one condition gives: the function's value (or its error) and whether it passed.
struct Evaluated {
  Value value;
  Value expected;
  std::optional<Error> error;
  bool pass = false;
};

// Calls one function of the registry's map by name, as callDecorator does, without copying its record
// for every condition: the map is taken once for a whole evaluation.
Result<Value> call(const templates::FunctionMap& functions, const std::string& name, const templates::List& arguments) {
  auto it = functions.find(name);
  if (it == functions.end()) return fail(fmt::format("no decorator {}", quote(name)));
  // A name registered without a function gives a default value and no error, unlike a name that
  // isn't registered.
  if (!it->second) return Value();
  return it->second(arguments);
}

// An error leaves pass false whatever the operator is, so even "!=" or "is_null" fails when the
// function does. The expected value is set before the call and is there in both cases.
Evaluated evaluate(const Condition& c, std::string_view actorID, const templates::FunctionMap& functions) {
  templates::List arguments;
  arguments.reserve(c.Arguments.size());
  for (const Json& a : c.Arguments) arguments.push_back(resolveArg(a, actorID));
  Evaluated out;
  out.expected = templates::jValue(c.ExpectedValue);
  Result<Value> value = call(functions, c.DecoratorName, arguments);
  if (!value) {
    out.error = std::move(value.error());
    return out;
  }
  out.value = std::move(*value);
  out.pass = compare(out.value, c.ComparisonOperator, out.expected);
  return out;
}

// With three conditions "or" needs one pass; any other operator, an empty one too, needs all
// three. A rule without conditions passes either way.
bool rulePasses(const EligibilityRule& rule, int passed) {
  const int total = static_cast<int>(rule.Conditions.size());
  if (lowerAscii(rule.LogicalOperator) == "or") return total == 0 || passed > 0;
  return passed == total;
}

}  // namespace

// For "is_ready; level >= 5 | is_guest() == true" this gives two rules. The first has the one
// condition is_ready for the current actor; the second is an OR of level for the current actor and
// is_guest without arguments. Each rule made here is required.
std::vector<EligibilityRule> parseRuleDSL(std::string_view text) {
  std::vector<EligibilityRule> rules;
  for (std::string_view piece : splitAt(text, ';')) {
    piece = trimSpace(piece);
    if (piece.empty()) continue;
    EligibilityRule rule;
    rule.Required = true;
    for (std::string_view alternative : splitAt(piece, '|')) {
      auto words = wordsOf(alternative);
      if (words.empty()) continue;  // nothing between two bars means nothing
      Condition c;
      std::string_view name = words[0];
      // "()" after the name means a call without arguments. A bare name gets "currentActor", which
      // resolveArg later replaces with the actor's ID.
      if (name.ends_with("()")) {
        name.remove_suffix(2);
      } else {
        c.Arguments.push_back("currentActor");
      }
      c.DecoratorName = std::string(name);
      if (words.size() > 1) c.ComparisonOperator = std::string(words[1]);
      // The expected value is a single word; words after the third are not read. As ";" and "|"
      // are split off earlier, they can't be part of it.
      if (words.size() > 2) c.ExpectedValue = events::plainScalar(words[2]);
      rule.Conditions.push_back(std::move(c));
    }
    // A piece such as "|" has no conditions and adds no rule.
    if (rule.Conditions.empty()) continue;
    rule.LogicalOperator = rule.Conditions.size() > 1 ? "OR" : "AND";
    rules.push_back(std::move(rule));
  }
  return rules;
}

// Only a string that is exactly one of the three actor words becomes the ID; "actor 2" stays as it
// is. Values that aren't strings are converted without a look inside, so a template within a list
// isn't rendered.
Value resolveArg(const Json& value, std::string_view actorID) {
  if (!value.is_string()) return templates::jValue(value);
  const std::string& text = value.get_ref<const std::string&>();
  if (text == "actor" || text == "speaker" || text == "currentActor") return Value::string(std::string(actorID));
  // Plain text leaves here, before the actor's and the player's data are gathered for rendering.
  if (text.find("{{") == std::string::npos) return Value::string(text);
  templates::Map variables{{"actor", templates::actorInfo(actorID)}, {"player", templates::playerInfo()}};
  templates::RenderResult rendered = templates::renderString("arg", text, variables);
  // A template that fails to render becomes an empty string, and the function is still called with
  // it.
  return Value::string(rendered.ok() ? rendered.text : std::string());
}

bool ruleTruthy(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::None: return false;
    case Value::Kind::Bool: return value.asBool();
    case Value::Kind::Int: return value.asInt() != 0;
    case Value::Kind::Float: return value.asFloat() != 0;  // not-a-number is not 0
    // Only the exact text "false" counts as false here: "0" and "False" are true.
    case Value::Kind::String: return !value.asString().empty() && value.asString() != "false";
    case Value::Kind::List: return !value.asList().empty();
    case Value::Kind::Map: return !value.asMap().empty();
  }
  return true;
}

bool compare(const Value& value, std::string_view op, const Value& expected) {
  if (isEqualOp(op)) {
    if (templates::jEqual(value, expected)) return true;
    // Lets a function that answers with the text "true" pass a test for the boolean true. There is
    // no such bridge for false, which rests on jEqual alone.
    const bool expectsTrue = expected.kind() == Value::Kind::Bool && expected.asBool();
    return expectsTrue && ruleTruthy(value) && templates::jString(value) == "true";
  }
  if (op == "!=") return !templates::jEqual(value, expected);
  if (op == "<" || op == ">" || op == "<=" || op == ">=") {
    // Values that can't be ordered give an error or no boolean, and the condition then fails
    // instead of passing the error on.
    auto result = templates::jBinary(op, value, expected);
    return result && result->kind() == Value::Kind::Bool && result->asBool();
  }
  if (op == "contains") return contains(value, expected);
  if (op == "not_contains") return !contains(value, expected);
  if (op == "is_null") return value.isNone();
  if (op == "is_not_null") return !value.isNone();
  // Emptiness goes by ruleTruthy, so 0, false and the text "false" are empty too, while is_null
  // accepts none alone.
  if (op == "is_empty") return !ruleTruthy(value);
  if (op == "is_not_empty") return ruleTruthy(value);
  // An unknown operator never passes.
  return false;
}

RulesVerdict evalRules(const std::vector<EligibilityRule>& rules, std::string_view actorID) {
  const templates::FunctionSnapshot functions = templates::decoratorFunctions();
  RulesVerdict verdict;
  for (const EligibilityRule& rule : rules) {
    // Rules that aren't required are left out of the results too, so a position in results may
    // differ from the position in rules.
    if (!rule.Required) continue;
    std::vector<CondResult> results;
    int passed = 0;
    for (const Condition& c : rule.Conditions) {
      Evaluated e = evaluate(c, actorID, *functions);
      CondResult r;
      r.Decorator = c.DecoratorName;
      r.Value = valueJson(e.value);
      r.Op = c.ComparisonOperator;
      r.Expected = c.ExpectedValue;
      r.Pass = e.pass;
      if (e.error) r.Error = e.error->message;
      passed += e.pass ? 1 : 0;
      results.push_back(std::move(r));
    }
    // A failed rule doesn't end the loop: the rules after it are still evaluated, so that the
    // results are complete.
    if (!rulePasses(rule, passed)) verdict.pass = false;
    verdict.results.push_back(std::move(results));
  }
  return verdict;
}

// Must give the same verdict as evalRules, so a change to how rules count belongs in both. It also
// calls the function of each condition in a required rule, even after one has failed. An empty
// rule list passes.
bool rulesPass(const std::vector<EligibilityRule>& rules, std::string_view actorID) {
  const templates::FunctionSnapshot functions = templates::decoratorFunctions();
  bool pass = true;
  for (const EligibilityRule& rule : rules) {
    if (!rule.Required) continue;
    int passed = 0;
    for (const Condition& c : rule.Conditions) passed += evaluate(c, actorID, *functions).pass ? 1 : 0;
    if (!rulePasses(rule, passed)) pass = false;
  }
  return pass;
}

Json valueJson(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::None: return nullptr;
    case Value::Kind::Bool: return value.asBool();
    case Value::Kind::Int: return value.asInt();
    // JSON has no form for infinity or not-a-number, so these become null.
    case Value::Kind::Float: return std::isfinite(value.asFloat()) ? Json(value.asFloat()) : Json(nullptr);
    case Value::Kind::String: return value.asString();
    case Value::Kind::List: {
      // Starts as an array so that an empty list comes out as [] and not as null; the map below
      // does the same with {}.
      Json out = Json::array();
      for (const Value& item : value.asList()) out.push_back(valueJson(item));
      return out;
    }
    case Value::Kind::Map: {
      Json out = Json::object();
      for (const auto& [key, member] : value.asMap()) out[key] = valueJson(member);
      return out;
    }
  }
  return nullptr;
}

}  // namespace corvane::actions
