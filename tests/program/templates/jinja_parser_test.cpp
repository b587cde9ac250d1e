/*
 * Checks the expression and statement parsers by the text a template renders or the message a
 * failed parse gives. Valid expressions are wrapped in an output tag and rendered against a small
 * fixed set of variables and functions, so grouping shows in the final text. Expression errors
 * come from parseExpr directly and carry no template name, while statement errors come from
 * parseTemplate and start with the name "t". Each evaluation builds its variables and functions
 * anew, so table rows do not affect one another.
 */
#include <gtest/gtest.h>

#include "program/templates/jinja_eval.h"
#include "program/templates/jinja_syntax.h"

namespace corvane::templates {
namespace {

// Test functions with plain meanings, so that the precedence of filters and tests shows in the output.
RenderEnvironment environment() {
  auto funcs = std::make_shared<FunctionMap>();
  (*funcs)["abs"] = [](const List& a) -> Result<Value> {
    // The result is a float even for an integer argument, so the output shows how far the filter
    // reached: -3|abs gives abs(3) = 3.0, then the sign makes -3.0, while (-3)|abs gives 3.0.
    return Value::number(a.empty() ? 0 : std::abs(jFloat(a[0])));
  };
  (*funcs)["is_even"] = [](const List& a) -> Result<Value> {
    // The expression "4 is even" reaches this function, so a test name is looked up with "is_" in
    // front of it.
    return Value::boolean(!a.empty() && a[0].kind() == Value::Kind::Int && a[0].asInt() % 2 == 0);
  };
  (*funcs)["args"] = [](const List& a) -> Result<Value> { return Value::list(a); };
  // Returning the arguments as a list shows their order: a piped value or the receiver of a method
  // call comes first, and b=2 arrives as plain 2.
  return RenderEnvironment{funcs, {}};
}

// Folds success and failure into one string, so a row that fails to render shows its message in
// the mismatch.
std::string eval(std::string_view expression) {
  // The key "0" is text, which lets m.0 find it. With k = 5 and l = [10, 20], both l[-1] and
  // l[1.9] read 20, hence 5 + 20 + 20 = 45.
  Map vars{{"m", Value::map({{"0", Value::string("zero")}, {"k", Value::integer(5)}})},
           {"l", Value::list({Value::integer(10), Value::integer(20)})},
           {"s", Value::string("ab")}};
  auto r = renderString("t", "{{ " + std::string(expression) + " }}", vars, environment());
  if (!r.ok()) return "error: " + r.error->message;
  return r.text;
}

// Operands are picked so that a wrong grouping changes the text: 2 * 3 % 4 is 6 % 4 = 2, but 2 *
// (3 % 4) would be 6; 1 + 2 ~ 3 joins 3 and 3, not 1 and "23".
TEST(ExpressionParser, PrecedenceAndForms) {
  struct Case {
    const char* expression;
    const char* want;
  } cases[] = {
      {"1 + 2 * 3", "7"},
      {"(1 + 2) * 3", "9"},
      {"10 - 2 - 3", "5"},
      {"2 * 3 % 4", "2"},
      {"1 + 2 ~ 3", "33"},
      {"not 1 == 2", "true"},  // not binds more loosely than comparisons
      {"not not 0", "false"},
      {"! 0 && 1", "true"},
      {"0 || 'd'", "d"},
      {"'' or 'default'", "default"},
      {"[1] or 'x'", "[1]"},   // or gives its left operand itself
      {"1 and 'x'", "true"},   // and gives only a boolean
      {"1 < 2 < 3", "true"},   // (1 < 2) is true, which compares as 1 with 3
      {"3 > 2 > 1", "false"},  // true > 1 is 1 > 1
      {"'b' if 0", ""},        // conditional without else
      {"'a' if 1 else 'b'", "a"},
      {"'a' if 0 else 'b' if 0 else 'c'", "c"},
      {"-3|abs", "-3.0"},  // the sign applies to the whole filtered value
      {"(-3)|abs", "3.0"},
      {"--2", "2"},
      {"4 is even", "true"},
      {"3 is not even", "true"},
      {"4 is even == true", "true"},
      {"m.0", "zero"},  // digits after a dot name a key
      {"m['k'] + l[-1] + l[1.9]", "45"},
      {"l[5]", ""},
      {"s[-1] ~ s[0] ~ s.length", "ba2"},
      {"args(1, b=2, 3,)", "[1,2,3]"},
      {"l|args(1)", "[[10,20],1]"},
      {"s.args(1)", "[\"ab\",1]"},
      {"{'a': 1 'b': 2, c: 3, 4: 4, 1.5: 5, true: 6}", "{\"1.5\":5,\"4\":4,\"a\":1,\"b\":2,\"c\":3,\"true\":6}"},
      {"{'a': 1, 'a': 2}", "{\"a\":2}"},
      {"[1, 'x', none, True, null]", "[1,\"x\",null,true,null]"},
      {"99999999999999999999", "9223372036854775807"},
      {"1.2.3", "0.0"},
      {"'a\\rb'", "arb"},
      {"AND", ""},  // keywords are lower case only
      {"1 in [1, 2] and 3 not in [1]", "true"},
      {"None == ''", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expression), c.want) << c.expression;
}

TEST(ExpressionParser, Errors) {
  struct Case {
    const char* expression;
    const char* want;
  } cases[] = {
      {"", "unexpected end"},
      {"1 +", "unexpected end"},
      {"(1", "missing )"},
      {"l[1", "missing ]"},
      {"f(1", "missing )"},
      {"[1, 2", "missing ]"},
      {"f(1 2)", "expected , or )"},
      {"x.", "missing name after ."},
      {"1.", "missing name after ."},
      {"x|", "missing filter name"},
      {"{'a' 1}", "missing : in dict"},
      {"x is", "is what?"},
      {"x is not", "is what?"},
      {"1 2", "unexpected \"2\""},
      {")", "unexpected \")\""},
      {"'abc", "unclosed string"},
  };
  for (const auto& c : cases) {
    auto r = parseExpr(c.expression);
    // The message can be read only from a failed result, so a row that parses ends the test here.
    ASSERT_FALSE(r) << c.expression;
    EXPECT_EQ(r.error().message, c.want) << c.expression;
  }
}

// An unclosed block is reported at the line of its opening tag, and a closer of the wrong kind
// counts as a missing one. An elif condition is reported as an if, with the elif's own line. A
// stray closer outside a block gives no line.
TEST(StatementParser, Errors) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"a\n{{ 1 + }}", "t: line 2: {{ 1 + }}: unexpected end"},
      {"{{ 1 +\n\n }}", "t: line 3: {{ 1 + }}: unexpected end"},  // a multi-line tag reports its closer's line
      {"{% frob x %}", "t: line 1: unknown tag {% frob %}"},
      {"{% %}", "t: line 1: unknown tag {%  %}"},
      {"{% endraw %}", "t: line 1: unknown tag {% endraw %}"},
      {"{% if(x) %}{% endif %}", "t: line 1: unknown tag {% if(x) %}"},
      {"{% set x %}", "t: line 1: set needs name = value"},
      {"{% set x = ) %}", "t: line 1: unexpected \")\""},
      {"{% include %}", "t: line 1: unexpected end"},
      {"\n{% if 1 + %}{% endif %}", "t: line 2: if 1 +: unexpected end"},
      {"{% if 1 %}\n{% elif ( %}{% endif %}", "t: line 2: if (: unexpected end"},
      {"{% if 1 %}x", "t: line 1: if without endif"},
      {"{% if 1 %}x{% else %}y{% endif z %}", "t: line 1: if without endif"},
      {"{% if 1 %}x{% endfor %}", "t: line 1: if without endif"},
      {"{% for x %}{% endfor %}", "t: line 1: for needs 'x in list'"},
      {"{% for x in %}{% endfor %}", "t: line 1: for needs 'x in list'"},
      {"{% for x in ( %}{% endfor %}", "t: line 1: unexpected end"},
      {"{% for x in l %}", "t: line 1: for without endfor"},
      {"{% for x in l %}{% endif %}", "t: line 1: for without endfor"},
      {"{% endif %}", "t: unexpected {% endif %}"},
      {"{% else x %}", "t: unexpected {% else x %}"},
  };
  for (const auto& c : cases) {
    auto r = parseTemplate("t", c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.want) << c.text;
  }
}

TEST(StatementParser, ClosingTagForms) {
  // Directly after an if branch, an endif with more words closes; after else only the bare word does.
  EXPECT_TRUE(parseTemplate("t", "{% if 1 %}a{% endif trailing %}"));
  // A branch opened by elif follows the same rule as the if branch.
  EXPECT_TRUE(parseTemplate("t", "{% if 1 %}a{% elif 2 %}b{% endif x %}"));
  EXPECT_FALSE(parseTemplate("t", "{% if 1 %}a{% else %}b{% endif x %}"));
}

}  // namespace
}  // namespace corvane::templates
