// The catalogue's utility functions, called from templates; the random family runs on a seeded source.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "program/base/random.h"
#include "program/templates/decorators.h"
#include "program/templates/install.h"

namespace corvane::templates {
namespace {

struct Case {
  const char* text;
  const char* want;
};

class UtilityFunctions : public testing::Test {
 protected:
  // The random source is handed over as a pointer to a member, so seeded_ has to outlive its use;
  // it is already built when this body runs.
  UtilityFunctions() {
    installTemplateFunctions(program_);
    setRandom(&seeded_);
  }
  // This body runs before the members are destroyed, so the random source is detached while
  // seeded_ still exists.
  ~UtilityFunctions() override { setRandom(nullptr); }
  std::string render(std::string_view text, Map vars = {}) {
    auto r = renderString("t", text, vars);
    return r.ok() ? r.text : "error: " + r.error->message;
  }
  void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(render(c.text), c.want) << c.text;
  }
  // The distinct outputs of many renders of text.
  std::set<std::string> outcomes(std::string_view text, int times = 300) {
    // With 300 renders, missing one of a handful of equally likely results is all but impossible,
    // and the fixed seed makes a run repeatable.
    std::set<std::string> seen;
    for (int i = 0; i < times; ++i) seen.insert(render(text));
    return seen;
  }
  Program program_;
  SeededRandom seeded_{20240611};
};

TEST_F(UtilityFunctions, RandomFamily) {
  // random is read as a bare name, without a call, and still has to give a new number from one
  // render to the next, or the set would hold a single entry.
  EXPECT_EQ(outcomes("{% set i = random % 3 %}{{ i }}"), (std::set<std::string>{"0", "1", "2"}));
  EXPECT_EQ(outcomes("{{ random_range(4, 4) }}", 20), (std::set<std::string>{"4"}));
  // Bounds given in the wrong order are swapped, and both ends can come up.
  EXPECT_EQ(outcomes("{{ random_range(5, 1) }}"), (std::set<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(outcomes("{{ random_choice(['a', 'b']) }}"), (std::set<std::string>{"a", "b"}));
  // An empty list, a value that is not a list and a missing argument all choose nothing, without
  // failing the render.
  EXPECT_EQ(render("[{{ random_choice([]) }}{{ random_choice('abc') }}{{ random_choice() }}]"), "[]");
  // 1073741824 is 2 to the power of 30 and lies just outside the range; 0 lies inside it.
  for (const auto& r : outcomes("{{ random < 1073741824 and random >= 0 }}", 50)) EXPECT_EQ(r, "true");

  // The whole range of integers, whose span does not fit a signed integer.
  Map ends{{"lo", Value::integer(std::numeric_limits<std::int64_t>::min())},
           {"hi", Value::integer(std::numeric_limits<std::int64_t>::max())}};
  // From lo to hi there are 2 to the power of 64 values, one more than an unsigned 64-bit count
  // can hold. With both bounds at hi, stepping one past the end would overflow as well.
  EXPECT_EQ(render("{{ random_range(lo, hi) is number }} {{ random_range(hi, hi) == hi }}", ends), "true true");

  // The same seed gives the same choices.
  std::string text = "{% for i in range(30) %}{{ random_range(0, 9) }}{{ random_choice(['x', 'y']) }}{% endfor %}";
  // Two sources are needed because the first has moved on after 60 choices; b starts again from
  // the same seed.
  SeededRandom a(7), b(7);
  setRandom(&a);
  std::string first = render(text);
  setRandom(&b);
  EXPECT_EQ(render(text), first);
}

TEST_F(UtilityFunctions, ItemsAndRanges) {
  // Negative positions count from the end and fractions are cut off, so 1.9 reads position 1, the
  // second item. A position outside the list, or a map, gives nothing. The end of a range is left
  // out, and a range stops at 10000 items however far apart its bounds are.
  check({
      {"{{ at([1, 2, 3], -1) }} {{ at('h\u00e9llo', -1) }} {{ at('h\u00e9llo', 1) }} {{ at([1, 2, 3], 1.9) }}",
       "3 o \u00e9 2"},
      {"[{{ at([1, 2], 2) }}{{ at({'a': 1}, 0) }}{{ at([1], -2) }}{{ at(5, 0) }}]", "[]"},
      {"{{ at([7, 8]) }}", "7"},
      {"{{ first('h\u00e9llo') }}{{ last('abc') }}{{ first([4, 5]) }}{{ last([4, 5]) }}", "hc45"},
      {"[{{ first([]) }}{{ last('') }}{{ first(none) }}{{ last({'a': 1}) }}]", "[]"},
      {"{{ range(3) }} {{ range(2, 5) }} {{ range(5, 2) }} {{ range(none) }} {{ length(range(0, 1000000)) }}",
       "[0,1,2] [2,3,4] [] [] 10000"},
      {"{{ range(2.9) }} {{ range(-2, 0) }}", "[0,1] [-2,-1]"},
  });
}

TEST_F(UtilityFunctions, DefaultsAndNumbers) {
  // default replaces 0 and the text false but keeps the text '0'. Halves round away from zero, and
  // negative places round to tens or hundreds, so 1234 becomes 1200. 9007199254740993 is 2 to the
  // power of 53 plus 1, which a double cannot hold, so int() must not pass integers through one.
  // Too large a number stops at the largest 64-bit integer. max compares number texts by value: 10
  // beats 9.
  check({
      {"{{ default(0, 'x') }}{{ default('false', 'x') }}{{ default([], 'x') }}{{ default({}, 'x') }}", "xxxx"},
      {"{{ default('0', 'x') }} [{{ default(0) }}] {{ none|default('someone') }} {{ 'Ann'|default('someone') }}",
       "0 [] someone Ann"},
      {"{{ round(2.5) }} {{ round(-2.5) }} {{ round(3.14159, 2) }} {{ round(1234, -2) }} {{ round() }}",
       "3 -3 3.14 1200 0"},
      {"{{ int('3.9') }} {{ int(-3.9) }} {{ int(true) }} {{ int('word') }} {{ int(9007199254740993) }}",
       "3 -3 1 0 9007199254740993"},
      {"{{ int('1e30') }} {{ int(to_number('nan')) }}", "9223372036854775807 0"},
      {"{{ float('3') }} {{ float('2.5') }} {{ float() }}", "3 2.5 0"},
      {"{{ abs(-2.5) }} {{ abs('-4') }} {{ abs() }}", "2.5 4 0"},
      {"{{ min(none, 5) }} {{ max('10', '9') }} {{ min(1, 2) }} {{ max(1.5, 1) }}", "0 10 1 1.5"},
      {"{{ min(to_number('nan'), 1) }} {{ max(1, to_number('nan')) }}", "NaN NaN"},
  });
}

TEST_F(UtilityFunctions, MapsAndLists) {
  // get finds my_key under MyKey, and falls back on none but not on 0. slice does not count
  // negative positions from the end as at() does: -2 becomes 0, and an end of 10 becomes the
  // length. Texts sort with capitals first, and a word among numbers lands where 0 would. With NaN
  // in the list the comparison is no strict weak order, which std::sort requires, so the sort must
  // not rest on that.
  check({
      {"{{ keys({'b': 1, 'B': 2, 'a': 3}) }} {{ keys([1]) }} {{ keys() }}", "[\"B\",\"a\",\"b\"] [] []"},
      {"{{ get({'my_key': 1}, 'MyKey') }} {{ get({'a': none}, 'a', 'fb') }} [{{ get({'a': 1}, 'z') }}]", "1 fb []"},
      {"{{ get([1, 2], 'length') }} {{ get('abc', 'length') }} {{ get({'a': 0}, 'a', 'fb') }}", "2 3 0"},
      {"{{ slice([1, 2, 3, 4, 5], -2, 10) }} {{ slice([1, 2, 3, 4, 5], 3, 1) }} {{ slice([1, 2, 3, 4, 5], 1) }}",
       "[1,2,3,4,5] [] [2,3,4,5]"},
      {"{{ slice('abc', 0) }} {{ slice([1, 2, 3], none, 2) }} {{ slice([1, 2, 3], 1.7, 2.9) }}", "[] [1,2] [2]"},
      {"{{ reverse([1, 2, 3]) }} {{ reverse('abc') }}", "[3,2,1] []"},
      {"{{ sort(['b', 'B', 'a']) }} {{ sort([3, 'word', 1]) }} {{ sort('cba') }}",
       "[\"B\",\"a\",\"b\"] [\"word\",1,3] []"},
      {"{{ sort([2, 1, 2.5, -1, 1]) }}", "[-1,1,1,2,2.5]"},
      // Maps all compare as 0: the order they came in stays.
      {"{% for m in sort([{'n': 'x'}, {'n': 'y'}, {'n': 'z'}]) %}{{ m.n }}{% endfor %}", "xyz"},
      // NaN is below nothing and nothing is below it; the sort still keeps every item.
      {"{{ length(sort([3, to_number('nan'), 1, to_number('nan'), 2])) }}", "5"},
  });
}

TEST_F(UtilityFunctions, KindTests) {
  // is_empty draws the same line as default: the text false is empty, the text '0' is not. The
  // kind tests do not convert, so the text '1' is no number, and asking about an unknown name
  // gives false instead of an error.
  check({
      {"{{ is_empty('false') }} {{ is_empty('0') }} {{ is_empty([]) }} {{ is_empty(0.0) }}", "true false true true"},
      {"{{ is_defined(nope) }} {{ nope is defined }} {{ is_defined(0) }} {{ is_none() }} {{ none is none }}",
       "false false true true true"},
      {"{{ is_number(1.5) }} {{ is_number('1') }} {{ 1 is number }} {{ is_string('x') }} {{ 1 is string }}",
       "true false true true false"},
  });
}

TEST_F(UtilityFunctions, CatalogueOrder) {
  std::vector<std::string> names;
  for (const auto& d : decoratorList())
    if (d.Category == "Utility") names.push_back(d.Name);
  EXPECT_EQ(names.size(), 25u);
  for (const auto& d : decoratorList()) {
    if (d.Name == "range") {
      // The first entry has two names because its meaning depends on the call: range(3) counts up
      // to it, range(2, 5) starts from it.
      EXPECT_EQ(d.Args, (std::vector<std::string>{"n | start", "end"}));
    }
  }
}

}  // namespace
}  // namespace corvane::templates
