/*
 * Renders small templates and compares their text, error messages and side effects with exact
 * expectations. Most tests go through Fixture, which hands each render its own function map and a
 * loader over templates held in memory, so no Program is needed. The last test passes no
 * environment and therefore depends on a live Program with its registry and prompt folder.
 * Failures are checked on both halves of the result, since a failed render still returns the text
 * written so far.
 */
#include "program/templates/jinja_eval.h"

#include <gtest/gtest.h>

#include "program/base/program.h"
#include "program/templates/decorators.h"
#include "program/templates/prompts.h"
#include "tests/support/temp_folder.h"

namespace corvane::templates {
namespace {

// An in-memory set of templates behind the loader, and a few functions.
struct Fixture {
  std::map<std::string, std::string> files;
  std::shared_ptr<FunctionMap> funcs = std::make_shared<FunctionMap>();

  // The environment is built anew for each render, but it shares funcs and its loader points back
  // at this fixture. Functions and files added between renders are therefore seen, and the fixture
  // must outlive the environment.
  RenderEnvironment env() {
    RenderEnvironment e;
    e.functions = funcs;
    e.loader = [this](std::string_view name) -> Result<std::shared_ptr<const Template>> {
      auto it = files.find(std::string(name));
      if (it == files.end()) return fail("no prompt \"" + std::string(name) + "\"");
      // The text is parsed again at every inclusion, so a changed entry in files takes effect at
      // once.
      return parseTemplate(name, it->second);
    };
    return e;
  }
  RenderResult render(std::string_view text, const Map& vars = {}) { return renderString("main", text, vars, env()); }
};

Value S(const char* s) { return Value::string(s); }

TEST(Render, Loops) {
  Fixture f;
  Map vars{{"l", Value::list({S("a"), S("b"), S("c")})},
           {"m", Value::map({{"b", Value::integer(2)}, {"a", Value::integer(1)}, {"B", Value::integer(0)}})},
           {"s", S("h\u00e9!")},
           {"x", S("outer")}};
  // In the nested case the inner loop prints 11 12 13 in the first outer pass; the 1 after it
  // shows that loop means the outer loop again once the inner one ends.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"{% for x in l %}{{ loop.index }}{{ loop.index0 }}{{ loop.first }}{{ loop.last }}{{ loop.length }}|{% endfor %}",
       "10truefalse3|21falsefalse3|32falsetrue3|"},
      {"{% for x in l %}{{ loop.is_first }}{{ loop.is_last }}{{ loop.isFirst }} {% endfor %}",
       "truefalsetrue falsefalsefalse falsetruefalse "},
      {"{% for k in m %}{{ k }}{% endfor %}", "Bab"},  // keys in byte order
      {"{% for k, v in m %}{{ k }}={{ v }};{% endfor %}", "B=0;a=1;b=2;"},
      {"{% for c in s %}[{{ c }}]{% endfor %}", "[h][\u00e9][!]"},
      {"{% for i, c in s %}{{ i }}{% endfor %}", "013"},  // byte offsets
      {"{% for i, x in l %}{{ i }}{{ x }}{% endfor %}", "0a1b2c"},
      {"{% for x in l %}{{ x }}{% endfor %}{{ x }}", "abcouter"},   // the loop variable comes back
      {"{% for q in l %}{% endfor %}[{{ q }}]", "[]"},              // and is gone when it was not set
      {"{% for q in l %}{% set t = q %}{% endfor %}{{ t }}", "c"},  // a set in the body stays
      {"{% for x in l %}{% for y in l %}{{ loop.parent.index }}{{ loop.index }} {% endfor %}{{ loop.index }}|{% endfor %}",
       "11 12 13 1|21 22 23 2|31 32 33 3|"},
      {"{% for x in l %}{% endfor %}[{{ loop }}]", "[]"},
      {"{% for x in [] %}a{% else %}empty{% endfor %}", "empty"},
      {"{% for x in none %}a{% else %}e{% endfor %}", "e"},
      {"{% for x in 5 %}a{% else %}e{% endfor %}", "e"},
      {"{% for x in true %}a{% else %}e{% endfor %}", "e"},
      {"{% for x in '' %}a{% else %}e{% endfor %}", "e"},
      {"{% for x in {} %}a{% else %}e{% endfor %}", "e"},
      {"{% for x in [] %}a{% endfor %}", ""},
      {"{% for x in [1,2] %}{% set l = [] %}{{ x }}{% endfor %}", "12"},  // the pass list is fixed at the start
  };
  for (const auto& c : cases) {
    auto r = f.render(c.text, vars);
    EXPECT_TRUE(r.ok()) << c.text << ": " << (r.error ? r.error->message : "");
    EXPECT_EQ(r.text, c.want) << c.text;
  }
}

TEST(Render, VariablesAndFunctions) {
  Fixture f;
  // Counts the calls of greeting, to prove further down that skipped expressions are not
  // evaluated.
  int calls = 0;
  (*f.funcs)["greeting"] = [&](const List&) -> Result<Value> {
    ++calls;
    return S("hi");
  };
  (*f.funcs)["broken"] = [](const List&) -> Result<Value> { return fail("no luck"); };
  (*f.funcs)["join2"] = [](const List& a) -> Result<Value> {
    // The filter form and the method form both pass the value on the left as argument 0.
    return Value::string(jString(a.at(0)) + "+" + jString(a.at(1)));
  };
  Map vars{{"greeting_hidden", Value()}, {"nothing", Value()}, {"s", S("str")}};
  // A bare name that is no variable calls the function of that name, so greeting prints the same
  // with and without parentheses. An attribute a string does not have, such as upper, is none,
  // while length works.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"[{{ undefined }}][{{ undefined.attr }}][{{ s.upper }}][{{ s.length }}]", "[][][][3]"},
      {"{{ greeting }} {{ greeting() }}", "hi hi"},
      {"[{{ broken }}]", "[]"},  // a failing function named without () is none
      {"{{ 'a'|join2('b') }} {{ 'a'.join2('c') }}", "a+b a+c"},
      {"{% set a = 1 %}{% if a %}{% set b = 2 %}{% endif %}{{ a }}{{ b }}", "12"},
      {"{% if 0 %}a{% elif '' %}b{% elif 'x' %}c{% else %}d{% endif %}", "c"},
      {"{% if 0 %}a{% else %}d{% endif %}", "d"},
      {"{{ render_template() }}|", "|"},
  };
  for (const auto& c : cases) {
    auto r = f.render(c.text, vars);
    EXPECT_TRUE(r.ok()) << c.text << ": " << (r.error ? r.error->message : "");
    EXPECT_EQ(r.text, c.want) << c.text;
  }
  // A variable holding none hides a function of the same name.
  Map hiding{{"greeting", Value()}};
  EXPECT_EQ(f.render("[{{ greeting }}]", hiding).text, "[]");
  // The condition of a later branch is not evaluated once one holds.
  calls = 0;
  // The first branch gives "a". The and prints false, not its left operand 0, while the or hands
  // back its left operand 1. All three settle the result before reaching greeting().
  EXPECT_EQ(f.render("{% if 1 %}a{% elif greeting() %}b{% endif %}{{ 0 and greeting() }}{{ 1 or greeting() }}").text,
            "afalse1");
  EXPECT_EQ(calls, 0);
}

TEST(Render, ErrorsKeepPartialOutput) {
  Fixture f;
  (*f.funcs)["broken"] = [](const List&) -> Result<Value> { return fail("no luck"); };
  // The failure sits two inclusions deep. Each template on the way out puts its name before the
  // message, giving main: middle: inner.
  f.files["inner"] = "in-{{ broken() }}";
  f.files["middle"] = "mid-{% include 'inner' %}";
  // An included template that fails contributes none of its own text: "mid-" and "in-" are dropped
  // and only the outer "a" remains. A failure inside a loop keeps what earlier passes wrote, hence
  // "a12".
  struct Case {
    const char* text;
    const char* wantText;
    const char* wantError;
  } cases[] = {
      {"before {{ nope() }} after", "before ", "main: unknown function or decorator \"nope\""},
      {"a{% for x in [1,2] %}{{ x }}{% if x == 2 %}{{ broken(x) }}{% endif %}{% endfor %}z", "a12",
       "main: broken(): no luck"},
      {"a{% include 'middle' %}b", "a", "main: middle: inner: broken(): no luck"},
      {"a{% include 'missing' %}b", "a", "main: no prompt \"missing\""},
      {"a{{ render_template('middle') }}b", "a", "main: middle: inner: broken(): no luck"},
      {"{{ nope(broken()) }}", "", "main: broken(): no luck"},  // arguments first
  };
  for (const auto& c : cases) {
    auto r = f.render(c.text);
    // Must stop the test here, because the lines below dereference the error.
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.text, c.wantText) << c.text;
    EXPECT_EQ(r.error->message, c.wantError) << c.text;
  }
  // A set made before the failure stays in force for the rest of the failed render only; a parse
  // error of renderString comes back unchanged.
  auto bad = f.render("{{ 1 + }}");
  EXPECT_EQ(bad.error->message, "main: line 1: {{ 1 + }}: unexpected end");
  EXPECT_EQ(bad.text, "");
}

TEST(Render, IncludeDepth) {
  // The rendered template includes c1, c1 includes c2, and so on: c<nested> is the last inclusion.
  for (int nested : {9, 10}) {
    Fixture f;
    // Every file but the last wraps the next one in angle brackets, so nine nested files give
    // eight pairs around "end".
    for (int i = 1; i < nested; ++i)
      f.files["c" + std::to_string(i)] = "<{% include 'c" + std::to_string(i + 1) + "' %}>";
    f.files["c" + std::to_string(nested)] = "end";
    auto r = f.render("{% include 'c1' %}");
    if (nested == 9) {
      EXPECT_TRUE(r.ok()) << r.error->message;
      EXPECT_EQ(r.text, "<<<<<<<<end>>>>>>>>");
    } else {
      ASSERT_FALSE(r.ok());
      // c10 exists in files, so it is the depth limit that refuses it and not the lookup.
      EXPECT_EQ(r.error->message,
                "main: c1: c2: c3: c4: c5: c6: c7: c8: c9: templates include each other too deeply (c10)");
      // The brackets already opened belong to included templates, and their text is lost with the
      // failure.
      EXPECT_EQ(r.text, "");
    }
  }
}

TEST(Render, SelfIncludeAndVariableNames) {
  Fixture f;
  // A template that includes itself is stopped by the same depth limit, and the "x" of each level
  // is dropped.
  f.files["self"] = "x{% include 'self' %}";
  auto r = f.render("{% include 'self' %}");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error->message.find("templates include each other too deeply (self)"), std::string::npos);
  EXPECT_EQ(r.text, "");
  f.files["7"] = "seven";
  Map vars{{"which", Value::integer(7)}};
  // The name may be any expression; the integer 7 is turned into the text "7" to find the file.
  EXPECT_EQ(f.render("{% include which %}/{{ render_template(which) }}", vars).text, "seven/seven");
  // Included templates share the variables, and sets made in them stay.
  f.files["setter"] = "{% set shared = name ~ '!' %}";
  Map named{{"name", S("Ann")}};
  EXPECT_EQ(f.render("{% include 'setter' %}{{ shared }}", named).text, "Ann!");
}

TEST(Render, CallerValuesAreNotChanged) {
  Fixture f;
  Value list = Value::list({S("a")});
  Map vars{{"l", list}, {"loop", S("mine")}};
  // The render both reassigns l and runs a loop while the caller has a variable called loop.
  // Afterwards loop is the caller's value again, which the "mine" at the end shows.
  auto r = f.render("{% set l = l + ['b'] %}{% for x in l %}{% endfor %}{{ l }}{{ loop }}", vars);
  EXPECT_EQ(r.text, "[\"a\",\"b\"]mine");
  // The list is checked through the caller's own handle as well as through the map, so an append
  // in place would be noticed whichever one it reached.
  EXPECT_EQ(jString(list), "[\"a\"]");
  EXPECT_EQ(jString(vars.at("l")), "[\"a\"]");
  // The loop variable x must not have been added to the caller's map.
  EXPECT_EQ(vars.size(), 2u);
}

// A render without an environment of its own finds the program's registry and its prompt files.
TEST(Render, JsonVariablesWithTheRegistryAndThePromptFiles) {
  corvane::test::TempFolder folder{"jinja_eval"};
  // Parsed before any Program exists and then used under two of them: names are looked up at
  // render time, not at parse time.
  auto tpl = parseTemplate("t", "{{ twice(n) }} {{ d }} {{ f }} {% include 'x' %}");
  ASSERT_TRUE(tpl);
  {
    // The block ends this Program, and what was registered in it must go with it. The folder is
    // declared outside and outlives it.
    Program program;
    setProgramFolder(folder.path());
    deco("Test", "twice", "n", "number",
         [](const List& a) -> Result<Value> { return Value::integer(2 * a.at(0).asInt()); });
    loadPrompts();
    // Written after loadPrompts, so the include must find a file that was not there when the
    // prompts were loaded.
    corvane::test::writeFile(folder / "prompts" / "x.prompt", "sub:{{ n }}");
    auto r = Render(**tpl, Json::parse(R"({"n": 21, "d": 3.0, "f": 0.5})"));
    EXPECT_TRUE(r.ok()) << r.error->message;
    // twice(21) gives 42, and the JSON number 3.0 prints without its fraction.
    EXPECT_EQ(r.text, "42 3 0.5 sub:21");
  }
  // A program that registered nothing and set up no prompt folder.
  Program program;
  auto missing = Render(**tpl, Json::parse(R"({"n": 1})"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error->message, "t: unknown function or decorator \"twice\"");
  // Needs a template of its own, since the first one already stops at twice and never reaches its
  // include.
  auto noPrompt = renderString("t", "{% include 'x' %}", Map{});
  ASSERT_FALSE(noPrompt.ok());
  EXPECT_EQ(noPrompt.error->message, "t: no prompt \"x\"");
}

}  // namespace
}  // namespace corvane::templates
