// The catalogue's string functions, called from templates as functions, filters and methods.
#include <gtest/gtest.h>

#include "program/templates/decorators.h"
#include "program/templates/install.h"

namespace corvane::templates {
namespace {

struct Case {
  const char* text;
  const char* want;
};

// A member is built before the constructor body runs, so program_ is ready when the functions are
// installed into it, and each test gets a fresh one.
class StringFunctions : public testing::Test {
 protected:
  StringFunctions() { installTemplateFunctions(program_); }
  std::string render(std::string_view text) {
    // The literal is split because a hex escape takes in the hex digits that follow it, and would
    // swallow the b. The value is three bytes, the middle one not valid UTF-8.
    Map vars{{"bad", Value::string("a\xff"
                                   "b")},
             {"items", Value::list({Value::string("a"), Value::string("b")})}};
    auto r = renderString("t", text, vars);
    // The prefix keeps a failed render from passing for ordinary output.
    return r.ok() ? r.text : "error: " + r.error->message;
  }
  void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(render(c.text), c.want) << c.text;
  }
  Program program_;
};

TEST_F(StringFunctions, LengthAndJoin) {
  // The function counts characters and the property counts bytes: é takes two bytes in UTF-8,
  // hence 5 against 6. A missing separator joins with a comma and a space, but none joins with
  // nothing.
  check({
      {"{{ length('h\u00e9llo') }} {{ 'h\u00e9llo'.length }}", "5 6"},
      {"{{ length(3) }}{{ length(true) }}{{ length() }}{{ length(none) }}", "0000"},
      {"{{ length({'a': 1, 'b': 2, 'c': 3}) }} {{ length([1, 2]) }} {{ 'abc'|length }}", "3 2 3"},
      {"{{ length(bad) }}", "3"},  // a byte that is not UTF-8 is one character
      {"{{ join(items) }}|{{ join(items, none) }}|{{ items|join('+') }}", "a, b|ab|a+b"},
      {"[{{ join('ab', '-') }}]", "[]"},
      {"{{ join([1, 2.5, 2.0, none, true], ';') }}", "1;2.5;2.0;;true"},
  });
}

TEST_F(StringFunctions, CaseAndWhiteSpace) {
  // Case mapping here is one character to one, so ß stays as it is in upper. capitalize lowers the
  // rest of the text, while title raises the first letter of each word, leaves the others alone
  // and shrinks runs of white space to one space.
  check({
      {"{{ lower('\u00c0B\u0130') }} {{ upper('stra\u00dfe \u00e9') }}", "\u00e0bi STRA\u00dfE \u00c9"},
      {"[{{ lower(none) }}{{ upper() }}]", "[]"},
      {"{{ lower(bad) }}", "a\ufffdb"},
      {"[{{ trim(' a b \n') }}] [{{ trim('\u00a0x\u3000\t') }}]", "[a b] [x]"},
      {"{{ capitalize('hELLO wORLD') }}|{{ title('hELLO   wORLD') }}|{{ title('  two  words ') }}",
       "Hello world|HELLO WORLD|Two Words"},
      {"[{{ capitalize('') }}][{{ title(' \t ') }}]", "[][]"},
      {"{{ 'ann lee'|title }} {{ 'ann'|upper }}", "Ann Lee ANN"},
  });
}

TEST_F(StringFunctions, Numbers) {
  // Text that is no number gives 0, and so does true, which int() turns into 1.
  check({
      {"{{ to_number(' 42 ') + 1 }} {{ to_number('2.5') }} {{ to_number('1e3') }}", "43 2.5 1000"},
      {"{{ to_number('abc') }} {{ to_number(true) }} {{ to_number() }}", "0 0 0"},
  });
}

TEST_F(StringFunctions, SearchingAndReplacing) {
  // contains ignores case, unlike the in operator and starts_with. An empty search text matches at
  // each gap, so replacing it in abc gives -a-b-c-. Matches are taken from the left without
  // overlap: in aaa the first two letters become b and the last a stays.
  check({
      {"{{ contains('Hello World', 'wORLD') }} {{ 'WORLD' in 'Hello World' }}", "true false"},
      {"{{ contains('\u00c9T\u00c9', '\u00e9t') }} {{ contains('abc', '') }} {{ contains('abc') }}", "true true true"},
      {"{{ contains(['1'], 1) }} {{ contains(5, 5) }} {{ contains({'k': 1}, 'k') }} {{ contains(none, '') }}",
       "true false true false"},
      {"{{ starts_with('abc', '') }} {{ starts_with('abc', 'A') }} {{ starts_with('abc', 'ab') }}", "true false true"},
      {"{{ ends_with('ab', 'xab') }} {{ ends_with('abc', 'bc') }} {{ ends_with(12, 2) }}", "false true true"},
      {"{{ replace('abc', '', '-') }} {{ replace('aaa', 'aa', 'b') }} {{ replace('abc', 'b') }}", "-a-b-c- ba ac"},
      {"{{ 'a-b'.replace('-', '+') }} {{ 'a-b-c'|replace('-', '') }}", "a+b abc"},
  });
}

TEST_F(StringFunctions, SplittingAndForms) {
  // Without a separator the text falls into characters. string() keeps 2.0 as it is, but json()
  // writes 3.0 as 3, sorts map keys and escapes angle brackets and ampersands.
  check({
      {"{{ split('a,,b', ',') }} {{ split('abc') }} {{ split('', ',') }} {{ split('', '') }} {{ split('a-b', 'x') }}",
       "[\"a\",\"\",\"b\"] [\"a\",\"b\",\"c\"] [\"\"] [] [\"a-b\"]"},
      {"{{ split(bad) }}", "[\"a\",\"\ufffd\",\"b\"]"},
      {"{{ is_array([1]) }} {{ is_array({}) }} {{ is_array('x') }} {{ is_array() }} {{ [] is array }}",
       "true false false false true"},
      {"[{{ string() }}] {{ string([1, 'a']) }} {{ string(2.0) }}", "[] [1,\"a\"] 2.0"},
      {"{{ json('<a&b>') }}", "\"\\u003ca\\u0026b\\u003e\""},
      {"{{ json() }} {{ json({'b': 1, 'a': [true, none]}) }} {{ json(3.0) }} {{ json(0.0000001) }}",
       "null {\"a\":[true,null],\"b\":1} 3 1e-7"},
      {"[{{ json(to_number('nan')) }}]", "[]"},
  });
}

// s starts with 64 letters and doubles 14 times: 64 * 16384 = 1048576 bytes, a sixteenth of the
// limit, so building it passes and only the function under test can fail.
TEST_F(StringFunctions, ResultsStayWithinTheValueLimit) {
  // Texts that would grow past the renderer's value limit fail the render instead of eating memory.
  std::string big = "{% set s = 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx' %}"
                    "{% for i in range(14) %}{% set s = s ~ s %}{% endfor %}";
  struct Grow {
    const char* text;
    const char* function;
  } grows[] = {{"{{ length(join(range(10000), s)) }}", "join"},
               {"{{ length(replace(s, '', s)) }}", "replace"},
               {"{{ length(replace(s, 'x', s)) }}", "replace"}};
  for (const auto& g : grows)
    EXPECT_EQ(render(big + g.text),
              std::string("error: t: ") + g.function + "(): a value grows too large (over 16777216 bytes)");
  // Splitting the same text stays allowed: its million one-letter items add up to no more text
  // than s itself.
  EXPECT_EQ(render(big + "{{ length(split(s)) }}"), "1048576");
}

TEST_F(StringFunctions, CatalogueRecords) {
  std::vector<std::string> names;
  for (const auto& d : decoratorList())
    if (d.Category == "String") names.push_back(d.Name);
  // Adding or removing a function in this category means changing this count.
  EXPECT_EQ(names.size(), 16u);
  auto join = callDecorator("join", {});
  EXPECT_TRUE(join.ok());
  for (const auto& d : decoratorList())
    if (d.Name == "join") {
      EXPECT_EQ(d.Args, (std::vector<std::string>{"list", "separator?"}));
      EXPECT_EQ(d.Example, "{{ join(names, \", \") }}");
      EXPECT_EQ(d.Returns, "string");
    }
}

}  // namespace
}  // namespace corvane::templates
