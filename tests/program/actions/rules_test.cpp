// The eligibility rule language: rule texts to rules, comparisons and truthiness, and evaluation through
// the real template function registry.
#include <atomic>
#include <cmath>
#include <limits>

#include "program/actions/builtins.h"
#include "program/actions/rules.h"
#include "program/npcs/npclines.h"
#include "program/templates/decorators.h"
#include "program/templates/install.h"
#include "tests/program/actions/actions_fixture.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

using templates::List;
using templates::Map;
using templates::Value;

// One maker per kind, so that a case shows exactly which kind it holds: I(3) and F(3.0) are
// different values even where a comparison treats them as equal.
Value S(std::string s) { return Value::string(std::move(s)); }
Value I(std::int64_t i) { return Value::integer(i); }
Value F(double d) { return Value::number(d); }
Value B(bool b) { return Value::boolean(b); }
Value L(List items) { return Value::list(std::move(items)); }

// A semicolon separates rules and a bar separates the alternatives within one rule. A single
// condition gives the operator AND, several give OR. A name without parentheses gets currentActor
// as its argument, while empty parentheses leave the argument list empty.
TEST(RuleText, ReadsRulesAlternativesAndExpectedValues) {
  struct Case {
    std::string_view text;
    std::string_view rules;  // compact JSON of the rules
  };
  // The expected value is typed by how it is written: 1.5 and 3 become numbers, 0x1F becomes 31, ~
  // becomes null, Yes becomes true, and hello stays text. Only the first word after the operator
  // counts, so "> 3 and more words" still expects 3. A missing operator is kept as empty text with
  // a null expected value.
  const Case cases[] = {
      {"is_follower == false; is_police == false",
       R"([{"conditions":[{"decoratorName":"is_follower","arguments":["currentActor"],"comparisonOperator":"==","expectedValue":false}],"logicalOperator":"AND","required":true},)"
       R"({"conditions":[{"decoratorName":"is_police","arguments":["currentActor"],"comparisonOperator":"==","expectedValue":false}],"logicalOperator":"AND","required":true}])"},
      {"player_in_vehicle() == true",
       R"([{"conditions":[{"decoratorName":"player_in_vehicle","arguments":[],"comparisonOperator":"==","expectedValue":true}],"logicalOperator":"AND","required":true}])"},
      {"get_inventory is_not_empty",
       R"([{"conditions":[{"decoratorName":"get_inventory","arguments":["currentActor"],"comparisonOperator":"is_not_empty","expectedValue":null}],"logicalOperator":"AND","required":true}])"},
      {"  is_follower  ",
       R"([{"conditions":[{"decoratorName":"is_follower","arguments":["currentActor"],"comparisonOperator":"","expectedValue":null}],"logicalOperator":"AND","required":true}])"},
      {"distance_to_player > 3 and more words",
       R"([{"conditions":[{"decoratorName":"distance_to_player","arguments":["currentActor"],"comparisonOperator":">","expectedValue":3}],"logicalOperator":"AND","required":true}])"},
      {"a == 1.5 | b != ~ | c == Yes | d == 0x1F | e == hello",
       R"([{"conditions":[{"decoratorName":"a","arguments":["currentActor"],"comparisonOperator":"==","expectedValue":1.5},)"
       R"({"decoratorName":"b","arguments":["currentActor"],"comparisonOperator":"!=","expectedValue":null},)"
       R"({"decoratorName":"c","arguments":["currentActor"],"comparisonOperator":"==","expectedValue":true},)"
       R"({"decoratorName":"d","arguments":["currentActor"],"comparisonOperator":"==","expectedValue":31},)"
       R"({"decoratorName":"e","arguments":["currentActor"],"comparisonOperator":"==","expectedValue":"hello"}],"logicalOperator":"OR","required":true}])"},
      // Two semicolons in a row: the empty piece is skipped. An empty alternative means nothing.
      {"a;;b | ",
       R"([{"conditions":[{"decoratorName":"a","arguments":["currentActor"],"comparisonOperator":"","expectedValue":null}],"logicalOperator":"AND","required":true},)"
       R"({"conditions":[{"decoratorName":"b","arguments":["currentActor"],"comparisonOperator":"","expectedValue":null}],"logicalOperator":"AND","required":true}])"},
      {"", "[]"},
      {" ; | ;", "[]"},
  };
  // The rules are compared as JSON text, so the order of the keys and the form of a number (3, not
  // 3.0 or "3") are part of what is checked.
  for (const auto& c : cases) EXPECT_EQ(dumpJson(toJson(parseRuleDSL(c.text))), c.rules) << c.text;
}

// Catches a misspelt or removed function name in a built-in rule text, which would otherwise only
// show as a failed condition when the rule is evaluated.
TEST(RuleText, EveryBuiltinRuleNamesARegisteredFunction) {
  Program program;
  templates::install(program);
  int rules = 0;
  // Walks the places by number and casts each one, which relies on the enumerators running from 0
  // to kBuiltinPlaces - 1 without a gap.
  for (int i = 0; i < static_cast<int>(kBuiltinPlaces); ++i) {
    auto place = static_cast<BuiltinAction>(i);
    for (const auto& rule : parseRuleDSL(actionRuleText(place))) {
      ++rules;
      for (const auto& c : rule.Conditions)
        EXPECT_TRUE(templates::decoratorExists(c.DecoratorName)) << builtinName(place) << ": " << c.DecoratorName;
    }
  }
  // Without this floor the loop above would also pass if the rule texts came back empty, as there
  // would be no name left to check.
  EXPECT_GT(rules, 100);
  // FightAlongsidePlayer: four alternatives, then three single conditions.
  auto fight = parseRuleDSL(actionRuleText(BuiltinAction::FightAlongsidePlayer));
  // An assertion that stops the test, since fight[0] is read next. The four alternatives count as
  // one rule, so with the three single conditions the size is 4, not 7.
  ASSERT_EQ(fight.size(), 4u);
  EXPECT_EQ(fight[0].LogicalOperator, "OR");
  EXPECT_EQ(fight[0].Conditions.size(), 4u);
  EXPECT_TRUE(parseRuleDSL(actionRuleText(BuiltinAction::AcceptBuck)).empty());
  // The overload that takes a name must find the same kind of text as the one that takes the
  // enumerator. A name it does not know gives empty text, which parses to no rules at all.
  EXPECT_EQ(actionRuleText("SetRideDestination"),
            "is_in_vehicle == true; in_player_vehicle == true; player_in_vehicle() == true");
  EXPECT_EQ(actionRuleText("followplayer"), "") << "names are matched exactly";
}

// An empty operator compares like ==. Equality between kinds goes by text form, so the text "true"
// equals true, but "yes" and the number 1 do not. That differs from the rule text, where the word
// Yes is itself read as true.
TEST(RuleCompare, OperatorsAsTheTemplateLanguageCompares) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Value value;
    std::string_view op;
    Value expected;
    bool pass;
  };
  // The case of "10" < 9 tells the two orders apart: as texts "10" sorts before "9" and would
  // pass, as numbers 10 < 9 fails. Containment ignores case in both directions, so not_contains
  // "B" fails for "abc". The emptiness operators treat the text "false" as empty, but not NaN.
  const Case cases[] = {
      {I(3), "==", I(3), true},
      {F(3.0), "", I(3), true},
      {S("false"), "==", B(false), true},  // equal by text form
      {B(false), "==", B(false), true},
      {Value(), "", Value(), true},  // a name only compares with nothing
      {S(""), "", Value(), true},
      {B(false), "", Value(), false},
      {S("true"), "==", B(true), true},
      {S("yes"), "==", B(true), false},
      {I(1), "==", B(true), false},
      {I(2), "!=", I(3), true},
      {S("2"), "!=", I(2), false},
      {F(3.5), ">", I(3), true},
      {I(3), ">", I(3), false},
      {I(3), ">=", I(3), true},
      {S("abc"), "<", S("abd"), true},
      {S("10"), "<", I(9), false},  // a text and a number compare as numbers
      {I(0), "<=", F(0.5), true},
      {S("Hello World"), "contains", S("world"), true},
      {L({S("phone")}), "contains", S("phone"), true},
      {L({S("phone")}), "contains", S("PHONE"), true},  // the lower-cased text forms
      {Value::map(Map{{"a", I(1)}}), "contains", S("a"), true},
      {S("abc"), "contains", S("x"), false},
      {S("abc"), "not_contains", S("x"), true},
      {S("abc"), "not_contains", S("B"), false},
      {Value(), "is_null", Value(), true},
      {I(0), "is_null", Value(), false},
      {I(0), "is_not_null", Value(), true},
      {S("false"), "is_empty", Value(), true},
      {F(nan), "is_empty", Value(), false},
      {L({}), "is_not_empty", Value(), false},
      {L({S("gum")}), "is_not_empty", Value(), true},
      {Value(), "is_not_empty", Value(), false},
      {I(3), "=", I(3), false},  // an unknown operator fails
      {I(3), "equals", I(3), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compare(c.value, c.op, c.expected), c.pass)
        << templates::jString(c.value) << " " << c.op << " " << templates::jString(c.expected);
}

TEST(RuleCompare, Truthiness) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Only the exact lower-case text "false" and the empty text are false among the texts, so
  // "False" and "0" are true. NaN is true although 0.0 is not, and a list or map counts by having
  // entries, whatever their values.
  const std::pair<Value, bool> cases[] = {
      {S(""), false},  {S("false"), false}, {S("False"), true},      {S("0"), true},
      {I(0), false},   {I(-1), true},       {F(0.0), false},         {F(nan), true},
      {L({}), false},  {L({I(0)}), true},   {Value::map({}), false}, {Value::map(Map{{"a", I(0)}}), true},
      {B(true), true}, {B(false), false},   {Value(), false},
  };
  for (const auto& [value, truthy] : cases) EXPECT_EQ(ruleTruthy(value), truthy) << templates::jString(value);
}

// Functions of the test's own in the real registry: a value the test sets, and counters.
std::atomic<int> calls{0};
// Read by t_answer at the moment it is called, so a test sets it before evaluating. SetUp does not
// reset it, and a value left by one case stays until the next assignment.
Value answer;

class RuleEvaluation : public test::ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    // The counter is global and outlives a test, so the counts expected below hold only from a
    // fresh zero.
    calls = 0;
    templates::deco("Test", "t_true", "actor", "bool", [](const List&) -> Result<Value> {
      ++calls;
      return B(true);
    });
    templates::deco("Test", "t_false", "actor", "bool", [](const List&) -> Result<Value> {
      ++calls;
      return B(false);
    });
    // Does not count its calls, unlike t_true and t_false.
    templates::deco("Test", "t_answer", "actor", "any", [](const List&) -> Result<Value> { return answer; });
    // Hands back its first argument as it arrived, which makes the result of argument resolution
    // visible to a comparison. Without arguments it gives null.
    templates::deco("Test", "t_echo", "actor", "any",
                    [](const List& a) -> Result<Value> { return a.empty() ? Value() : a[0]; });
    templates::deco("Test", "t_broken", "actor", "bool", [](const List&) -> Result<Value> { return fail("it broke"); });
  }
};

TEST_F(RuleEvaluation, EveryConditionIsCalledAndEachRuleGivesItsResults) {
  // Three rules with 3, 1 and 1 conditions, hence five calls. The first passes through its second
  // alternative, the second fails, and the third fails because t_true returns true and a bare name
  // is compared with null.
  auto rules = parseRuleDSL("t_false == true | t_true == true | t_false == true; t_false == true; t_true");
  RulesVerdict verdict = evalRules(rules, test::entity(1));
  EXPECT_EQ(calls, 5) << "no condition is skipped, not even after a rule failed";
  EXPECT_FALSE(verdict.pass);
  ASSERT_EQ(verdict.results.size(), 3u);
  EXPECT_EQ(verdict.results[0].size(), 3u);
  EXPECT_EQ(dumpJson(toJson(verdict.results[1])),
            R"([{"decorator":"t_false","value":false,"op":"==","expected":true,"pass":false}])");
  EXPECT_FALSE(verdict.results[2][0].Pass) << "a name only compares with nothing";
  // rulesPass gives only the yes or no, yet it must call all five functions as well, so the count
  // starts again from zero.
  calls = 0;
  EXPECT_FALSE(rulesPass(rules, test::entity(1)));
  EXPECT_EQ(calls, 5);
}

TEST_F(RuleEvaluation, RequiredOperatorsErrorsAndEmptyRules) {
  EXPECT_TRUE(evalRules({}, test::entity(1)).pass) << "an action without rules is always eligible";
  auto optional = parseRuleDSL("t_false == true");
  // A rule that is not required leaves no entry in the results either, so positions in the results
  // match those of the rules only while every rule is required.
  optional[0].Required = false;
  RulesVerdict skipped = evalRules(optional, test::entity(1));
  EXPECT_TRUE(skipped.pass);
  EXPECT_TRUE(skipped.results.empty());

  auto either = parseRuleDSL("t_false == true | t_true == true");
  either[0].LogicalOperator = "or";
  EXPECT_TRUE(evalRules(either, test::entity(1)).pass) << "OR in any case";
  either[0].LogicalOperator = "XOR";
  EXPECT_FALSE(evalRules(either, test::entity(1)).pass) << "any other operator needs all";
  // With no conditions there is no alternative that could pass, yet the rule holds even under OR.
  EligibilityRule none{.Conditions = {}, .LogicalOperator = "OR", .Required = true};
  EXPECT_TRUE(evalRules({none}, test::entity(1)).pass);

  // An unknown function and a failing one both count as a failed condition with the reason in
  // Error, and evaluation goes on: the second rule still has its result after the first one
  // failed.
  RulesVerdict broken = evalRules(parseRuleDSL("nope == true; t_broken == true"), test::entity(1));
  EXPECT_FALSE(broken.pass);
  EXPECT_EQ(broken.results[0][0].Error, "no decorator \"nope\"");
  EXPECT_EQ(broken.results[1][0].Error, "it broke");
  EXPECT_FALSE(broken.results[1][0].Pass);
}

TEST_F(RuleEvaluation, ValuesOfTheFunctionsAgainstTheRulesOfTheBuiltins) {
  struct Case {
    std::string_view rule;
    Value value;
    bool pass;
  };
  // A bare t_answer passes for null and empty text but fails for false, so a bare name is not a
  // test for truth. The single = fails even when the value is 3.
  const Case cases[] = {
      {"t_answer is_not_empty", L({S("gum")}), true},
      {"t_answer is_not_empty", L({}), false},
      {"t_answer is_not_empty", Value(), false},
      {"t_answer > 3", F(3.5), true},
      {"t_answer > 3", I(3), false},
      {"t_answer == false", B(false), true},
      {"t_answer == false", S("false"), true},
      {"t_answer", Value(), true},
      {"t_answer", S(""), true},
      {"t_answer", B(false), false},
      {"t_answer = 3", I(3), false},
  };
  for (const auto& c : cases) {
    answer = c.value;
    EXPECT_EQ(evalRules(parseRuleDSL(c.rule), test::entity(1)).pass, c.pass)
        << c.rule << " with " << templates::jString(c.value);
  }
}

TEST_F(RuleEvaluation, ArgumentsResolveToThePersonThePlayerOrATemplate) {
  const std::string me = test::entity(1);
  snapshot({{.id = me}});
  const std::string name = npcs::npcName(me);
  // An empty name would let the template case below pass without showing that the name was filled
  // in.
  ASSERT_FALSE(name.empty());
  struct Case {
    Json argument;
    Value resolved;
  };
  // Only text is interpreted: the three words for the person give the id, a text with a template
  // is rendered, and one that cannot be parsed gives empty text. Numbers and lists pass through as
  // values, with 2.0 becoming the integer 2.
  const Case cases[] = {
      {"actor", S(me)},
      {"speaker", S(me)},
      {"currentActor", S(me)},
      {"player", S("player")},
      {"{{ actor.name }} and {{ player.name }}", S(name + " and Jason")},
      {"{{ broken", S("")},
      {"plain text", S("plain text")},
      {4, I(4)},
      {2.0, I(2)},
      {Json::array({"a"}), L({S("a")})},
  };
  // The kind is checked besides equality, so 2.0 has to come out as an integer and not merely as
  // something equal to 2.
  for (const auto& c : cases)
    EXPECT_TRUE(templates::jEqual(resolveArg(c.argument, me), c.resolved) &&
                resolveArg(c.argument, me).kind() == c.resolved.kind())
        << dumpJson(c.argument) << " gave " << templates::jString(resolveArg(c.argument, me));
  // Takes the same resolution through a whole evaluation: "speaker" becomes the id, t_echo returns
  // it, and it is compared with that id.
  Condition echo{.DecoratorName = "t_echo", .Arguments = {"speaker"}, .ComparisonOperator = "==", .ExpectedValue = me};
  EXPECT_TRUE(evalRules({EligibilityRule{.Conditions = {echo}, .LogicalOperator = "AND", .Required = true}}, me).pass);
}

TEST_F(RuleEvaluation, AFollowerPassesTheOutfitRuleAStrangerDoesNot) {
  const std::string companion = test::entity(1), stranger = test::entity(2);
  snapshot({{.id = companion, .follower = true}, {.id = stranger, .x = 3}});
  // The companion is marked in both places, in the snapshot through its follower flag and in the
  // record kept by npcs.
  npcs::setFollowing(companion, true);
  auto rules = parseRuleDSL("is_persistent == true | is_follower == true");
  EXPECT_TRUE(evalRules(rules, companion).pass);
  EXPECT_FALSE(evalRules(rules, stranger).pass);
  // The stranger stands at x = 3 and must fail the second rule, as > is strict and a distance of
  // exactly 3 is not enough. One failed rule then fails the verdict although the first passed.
  auto results = evalRules(parseRuleDSL("is_in_vehicle == false; distance_to_player > 3"), stranger);
  EXPECT_TRUE(results.results[0][0].Pass);
  EXPECT_FALSE(results.results[1][0].Pass) << dumpJson(results.results[1][0].Value);
  EXPECT_FALSE(results.pass);
}

}  // namespace
}  // namespace corvane::actions
