// The registry of template functions: built-in registration, the listing, calls by name and the
// registration of mod functions in value and template mode (url mode: decorators_url_test.cpp).
#include "program/templates/decorators.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "program/npcs/npcstore.h"
#include "program/templates/install.h"

namespace corvane::templates {
namespace {

Value S(const char* s) { return Value::string(s); }

// Renders without variables under the template name "t". A failure becomes text starting with
// "error: ", so one string comparison covers both outcomes; the partial output is dropped then,
// and errors read "error: t: ...".
std::string render(std::string_view text) {
  auto r = renderString("t", text, {});
  return r.ok() ? r.text : "error: " + r.error->message;
}

// Builds a record without registering it. An empty mode is treated as "value" on registration, and
// a null value reads as none in templates.
Decorator mod(std::string name, std::string source, std::string mode = "", Json value = nullptr) {
  Decorator d;
  d.Name = std::move(name);
  d.Source = std::move(source);
  d.Mode = std::move(mode);
  d.Value = std::move(value);
  return d;
}

// The text goes into Template and Value stays null, as template mode takes its result from
// rendering the text.
Decorator templateMod(std::string name, std::string text, std::string source = "modA") {
  Decorator d = mod(std::move(name), std::move(source), "template");
  d.Template = std::move(text);
  return d;
}

TEST(Decorators, BuiltInRecordsAndTheirJson) {
  // A new Program starts with an empty registry. Without installTemplateFunctions the listing
  // holds just the records added here, so their number and order can be checked exactly.
  Program program;
  // The argument string is split at the commas and trimmed: "actor, minFamiliarity?" gives two
  // entries in the JSON, and the empty string of no_args gives [] instead of one empty entry.
  deco(
      "Actor", "get_x", "actor, minFamiliarity?", "bool", [](const List&) -> Result<Value> { return Value(); },
      "Says x.", "{{ get_x(npc) }}");
  deco("Actor", "no_args", "", "number", [](const List&) -> Result<Value> { return Value::integer(1); });
  auto list = decoratorList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(toJson(list[0]).dump(),
            R"({"name":"get_x","category":"Actor","description":"Says x.","args":["actor","minFamiliarity?"],)"
            R"("returns":"bool","example":"{{ get_x(npc) }}","source":"builtin"})");
  // An empty description is still written, but an empty example leaves its key out.
  EXPECT_EQ(
      toJson(list[1]).dump(),
      R"({"name":"no_args","category":"Actor","description":"","args":[],"returns":"number","source":"builtin"})");

  // Registration fills in what the record left open: the category becomes "Mods" and the empty
  // mode "value". Mode and value show up in the JSON of this mod record, while the built-in ones
  // above have neither.
  ASSERT_TRUE(registerExternalDecorator(mod("mine", "modA", "", 5)));
  auto all = decoratorList();
  auto mine = *std::find_if(all.begin(), all.end(), [](const Decorator& d) { return d.Name == "mine"; });
  EXPECT_EQ(
      toJson(mine).dump(),
      R"({"name":"mine","category":"Mods","description":"","args":[],"returns":"","source":"modA","mode":"value","value":5})");
}

TEST(Decorators, ListingOrder) {
  Program program;
  auto none = [](const List&) -> Result<Value> { return Value(); };
  deco("Mods", "a", "", "any", none);
  deco("Actor", "is_dead", "", "any", none);
  deco("actor", "zz", "", "any", none);
  deco("Actor", "get_age", "", "any", none);
  std::vector<std::string> names;
  for (const auto& d : decoratorList()) names.push_back(d.Category + "/" + d.Name);
  // Sorted by category, then by name, whatever the order of registration. The comparison is by
  // character code, so capitals come first and "actor" lands after "Mods", apart from "Actor".
  EXPECT_EQ(names, (std::vector<std::string>{"Actor/get_age", "Actor/is_dead", "Mods/a", "actor/zz"}));
}

TEST(Decorators, CallsByNameAndAliases) {
  Program program;
  installTemplateFunctions(program);
  auto call = callDecorator("upper", {S("abc")});
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(jString(call.value), "ABC");

  auto unknown = callDecorator("nope\n", {});
  ASSERT_FALSE(unknown.ok());
  // The name is quoted and escaped in the message, so a line break in it shows as \n and the error
  // stays on one line.
  EXPECT_EQ(unknown.error->message, "no decorator \"nope\\n\"");

  // An alias shares the function of another record under a name of its own.
  deco("String", "shout", "text", "string", decoratorFunction("upper"), "Alias of upper.");
  EXPECT_EQ(render("{{ shout('hey') }} {{ 'ho'|shout }}"), "HEY HO");
}

TEST(Decorators, ValueModeFunctions) {
  Program program;
  installTemplateFunctions(program);
  ASSERT_TRUE(registerExternalDecorator(mod("mood", "modA", "", "grumpy")));
  ASSERT_TRUE(registerExternalDecorator(mod("empty", "modA", "value")));
  // A value function can be written with or without parentheses, and a null value comes out as
  // none, not as empty text.
  EXPECT_EQ(render("{{ mood() }}/{{ mood }}/{{ empty() is none }}"), "grumpy/grumpy/true");

  EXPECT_TRUE(setDecoratorValue("mood", 3.0));
  EXPECT_EQ(render("{{ mood() + 1 }}"), "4");  // a whole float from JSON is an integer

  ASSERT_TRUE(registerExternalDecorator(templateMod("tpl", "x")));
  // Only value-mode functions take a value; nothing changes otherwise.
  for (const char* name : {"upper", "unknown", "tpl"}) {
    // The three names stand for a built-in function, a name that isn't registered and a
    // template-mode function.
    EXPECT_FALSE(setDecoratorValue(name, 1)) << name;
  }
  // Both functions still give their own results, "x" and "A", after the refused calls.
  EXPECT_EQ(render("{{ tpl() }}{{ upper('a') }}"), "xA");
}

TEST(Decorators, TemplateModeFunctions) {
  Program program;
  installTemplateFunctions(program);
  // Arguments reach the template as the list args, and player is there without being passed. The
  // spaces in front and the line break at the end are kept in the result.
  ASSERT_TRUE(registerExternalDecorator(templateMod("greet", "  {{ args[0] }} and {{ player.name }}\n")));
  auto call = callDecorator("greet", {S("Ann")});
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(jString(call.value), "  Ann and " + npcs::playerName() + "\n");

  // A render error comes back with the text before it.
  ASSERT_TRUE(registerExternalDecorator(templateMod("half", "before {{ nope() }}")));
  auto half = callDecorator("half", {});
  ASSERT_FALSE(half.ok());
  // A failed call carries both an error and a value, so the text rendered up to the failure isn't
  // lost.
  EXPECT_EQ(jString(half.value), "before ");
  EXPECT_EQ(half.error->message, "half: unknown function or decorator \"nope\"");
  // Each level puts its name in front: "t" is the outer template, "half()" the call in it, and the
  // rest is the message callDecorator gave above.
  EXPECT_EQ(render("[{{ half() }}]"), "error: t: half(): half: unknown function or decorator \"nope\"");
}

TEST(Decorators, TemplateFunctionsThatCallThemselvesStop) {
  Program program;
  installTemplateFunctions(program);
  // Covers a function that calls itself and, with ping and pong, a loop through two functions.
  // Both names are registered before either runs, since a name in a template's text is looked up
  // when it renders.
  ASSERT_TRUE(registerExternalDecorator(templateMod("again", "{{ again() }}")));
  ASSERT_TRUE(registerExternalDecorator(templateMod("ping", "p{{ pong() }}")));
  ASSERT_TRUE(registerExternalDecorator(templateMod("pong", "q{{ ping() }}")));
  for (const char* name : {"again", "ping"}) {
    auto call = callDecorator(name, {});
    ASSERT_FALSE(call.ok()) << name;
    // Searched for instead of compared whole, as the functions on the way put their names in front
    // of the message.
    EXPECT_NE(call.error->message.find("template functions call each other too deeply (over 8 calls"),
              std::string::npos)
        << call.error->message;
  }
  // Depth is per call chain: the same function used twice side by side is fine.
  ASSERT_TRUE(registerExternalDecorator(templateMod("twice", "{{ upper(args[0]) }}")));
  ASSERT_TRUE(registerExternalDecorator(templateMod("outer", "{{ twice('a') }}{{ twice('b') }}")));
  // Each round makes three template calls, 60 in all, but the chain is never deeper than outer and
  // twice. A counter that didn't go back down after a call would pass 8 in the third round. Two
  // letters times 20 rounds give the 40.
  EXPECT_EQ(render("{% for i in range(20) %}{{ outer() }}{% endfor %}").size(), 40u);
}

TEST(Decorators, RegistrationErrorsLeaveTheRegistryAsItWas) {
  Program program;
  installTemplateFunctions(program);
  // Gives the "modB" case a name that is already taken, and the checks at the end a value that
  // must have survived.
  ASSERT_TRUE(registerExternalDecorator(mod("owned", "modA", "value", "A's")));
  // All the address cases share the name "cb", so one lookup at the end shows that none of them
  // was registered.
  auto url = [](std::string address) {
    Decorator d = mod("cb", "modA", "url");
    d.URL = std::move(address);
    return d;
  };
  const std::string badUrl = "callback URLs must be on this PC (http://127.0.0.1:...)";
  struct Case {
    Decorator record;
    std::string error;
  } cases[] = {
      {mod("", "modA"), "name is required"},
      {mod("upper", "modA"), "\"upper\" is a built-in decorator"},
      // A built-in name is the answer whatever else is wrong with the record.
      {[&] {
         Decorator d = url("http://192.168.1.20/cb");
         d.Name = "upper";
         return d;
       }(),
       "\"upper\" is a built-in decorator"},
      {mod("upper", "modA", "script"), "\"upper\" is a built-in decorator"},
      {templateMod("upper", "{% if %}"), "\"upper\" is a built-in decorator"},
      {mod("owned", "modB"), "\"owned\" is registered by the mod \"modA\""},
      {mod("x", "modA", "Value"), "mode must be value, template or url"},
      {mod("x", "modA", "URL"), "mode must be value, template or url"},
      {mod("x", "modA", "script"), "mode must be value, template or url"},
      {templateMod("x", "{% if %}"), "x: line 1: if : unexpected end"},
      {url("https://127.0.0.1/cb"), badUrl},
      {url("http://192.168.1.20:8080/cb"), badUrl},
      {url("http://localhost.example.com/cb"), badUrl},
      {url("http://127.0.0.1.example.com/cb"), badUrl},
      {url("http://127.0.0.1@example.com/cb"), badUrl},
      {url("http://example.com/?next=http://127.0.0.1/"), badUrl},
      {url("http://127.0.0.1:80x/cb"), badUrl},
      {url("http://127.0.0.1 /cb"), badUrl},
      {url("http://[::1]/cb"), badUrl},
      {url(""), badUrl},
  };
  auto before = decoratorList().size();
  for (auto& c : cases) {
    auto r = registerExternalDecorator(c.record);
    // Stops the test here if a record is accepted, because the next line reads an error that would
    // not exist.
    ASSERT_FALSE(r) << c.record.Name << " " << c.record.URL;
    EXPECT_EQ(r.error().message, c.error) << c.record.Name << " " << c.record.URL;
  }
  EXPECT_EQ(decoratorList().size(), before);
  // The built-in gives "A" and the mod function "A's", joined to "AA's"; the refused records named
  // "upper" and "owned" changed neither.
  EXPECT_EQ(render("{{ upper('a') }}{{ owned() }}"), "AA's");
  EXPECT_FALSE(decoratorExists("cb"));

  // The scheme may be in capitals, and port and path may be left out. Each address is registered
  // as "cb" by the same mod, so each one replaces the one before instead of being refused as
  // taken.
  for (const char* good :
       {"http://127.0.0.1:8080/cb?x=1", "http://localhost/cb", "http://127.0.0.1", "HTTP://localhost:9/"})
    EXPECT_TRUE(registerExternalDecorator(url(good))) << good;
}

TEST(Decorators, AModReplacesOnlyItsOwnFunctions) {
  Program program;
  installTemplateFunctions(program);
  ASSERT_TRUE(registerExternalDecorator(mod("f", "modA", "value", 1)));
  // The replacement may change the mode too: f goes from a value to a template.
  ASSERT_TRUE(registerExternalDecorator(templateMod("f", "two", "MODA")));  // the same mod, any case
  EXPECT_EQ(render("{{ f() }}"), "two");
  auto taken = registerExternalDecorator(mod("f", "modB", "value", 3));
  ASSERT_FALSE(taken);
  // The refused registration leaves the earlier function in place.
  EXPECT_EQ(render("{{ f() }}"), "two");
}

TEST(Decorators, ExistsSeesModFunctionsByExactName) {
  Program program;
  installTemplateFunctions(program);
  ASSERT_TRUE(registerExternalDecorator(mod("my_fn", "modA", "value", 1)));
  // Built-in and mod functions are both found, but case counts: "My_Fn" is not "my_fn", although
  // the names of mods are compared without regard to case.
  EXPECT_EQ(render("{{ exists('my_fn') }} {{ exists('My_Fn') }} {{ exists('upper') }} {{ exists('nope') }}"),
            "true false true false");
}

TEST(Decorators, ARenderSeesRegistrationsFromTheNextRenderOn) {
  Program program;
  installTemplateFunctions(program);
  // Holds on to the function table as it is before the registration, as a render under way would.
  // Registering must leave this table alone and show up in the next one fetched; otherwise the
  // functions could change in the middle of a render.
  auto before = templateFuncs();
  ASSERT_TRUE(registerExternalDecorator(mod("late", "modA", "value", "here")));
  EXPECT_FALSE(before->contains("late"));
  EXPECT_TRUE(templateFuncs()->contains("late"));
}

}  // namespace
}  // namespace corvane::templates
