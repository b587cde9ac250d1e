#include <gtest/gtest.h>

#include "program/templates/jinja_eval.h"
#include "program/templates/jinja_syntax.h"

namespace corvane::templates {
namespace {

std::string render(std::string_view text) {
  Map vars{{"yes", Value::boolean(true)}, {"no", Value::boolean(false)}, {"x", Value::string("X")}};
  RenderEnvironment env;
  env.loader = [](std::string_view name) { return parseTemplate(name, "[" + std::string(name) + "]"); };
  auto r = renderString("t", text, vars, env);
  EXPECT_TRUE(r.ok()) << text << " -> " << r.error->message;
  return r.text;
}

TEST(Lexer, WhiteSpaceRules) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      // A standalone if and endif leave no blank lines; their indentation goes too.
      {"a\n  {% if yes %}\n  b\n  {% endif %}\nc", "a\n  b\nc"},
      {"{% if yes %}\nword\n{% endif %}\n", "word\n"},
      {"{% if no %}\nword\n{% endif %}\n", ""},
      // An output tag alone on its line keeps its line end and indentation.
      {"  {{ x }}\nz", "  X\nz"},
      // An include alone on its line loses its indentation, keeps its line end.
      {"  {% include \"p\" %}\nz", "[p]\nz"},
      // A statement tag followed by spaces: indentation removed, the spaces and line end stay.
      {"  {% set y = 1 %}  \nz", "  \nz"},
      // After a comment whose text begins with include, the line end stays.
      {"{# include me #}\nz", "\nz"},
      {"  {# note #}\nz", "z"},
      // Windows line ends: the carriage return goes with the line feed.
      {"{% if yes %}\r\nA\r\n{% endif %}\r\nB", "A\r\nB"},
      // Right trim removes all following white space; the next tag then is not standalone.
      {"{% if yes -%}\n\n   {% if yes %}\nA{% endif %}{% endif %}", "\nA"},
      {"a  {{- x -}}  \n b", "aXb"},
      // Markers separated by a space are not markers.
      {"a {{ -1 }} b", "a -1 b"},
      {"a {%- if yes %} b{% endif %}", "a b"},
      {"a {% if yes -%} b{% endif %}", "a b"},
      {"a {{- x }} b", "aX b"},
      {"{{-x-}}", "X"},
      // "{" without a second delimiter character is text.
      {"{\"a\": {x}} {", "{\"a\": {x}} {"},
      {"a }} b %}", "a }} b %}"},
      // Raw blocks: tags re-spaced, comments gone, standalone lines dropped.
      {"{% raw %}{{x}}{%if y%}{# c #}{% endraw %}", "{{ x }}{% if y %}"},
      {"{% raw %}\n{% if a %}\nb\n{% endraw %}\n", "{% if a %}b\n"},
      {"{% raw %}{{ x }}", "{{ x }}"},
      // A tag not on its own line keeps the text around it.
      {"a {% if yes %}\nb{% endif %}", "a \nb"},
      {"{% if yes %}  {% endif %}\nb", "  \nb"},  // the endif is not alone: text before it on its line
      {"", ""},
      {"{", "{"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.text), c.want) << c.text;
}

TEST(Lexer, PieceLines) {
  auto pieces = jLex("a\n{{ x\n }}\nb{% if\n\nz %}");
  ASSERT_TRUE(pieces);
  ASSERT_EQ(pieces->size(), 5u);
  EXPECT_EQ((*pieces)[1].kind, 'e');
  EXPECT_EQ((*pieces)[1].s, "x");
  EXPECT_EQ((*pieces)[1].line, 3);  // the closer's line
  EXPECT_EQ((*pieces)[2].line, 3);  // text begins where the tag closed
  EXPECT_EQ((*pieces)[3].s, "if\n\nz");
  EXPECT_EQ((*pieces)[3].line, 6);
}

TEST(Lexer, Errors) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"a\n\n{{ x", "line 3: {{ is never closed"},
      {"{% if", "line 1: {% is never closed"},
      {"x\n{# note", "line 2: {# is never closed"},
  };
  for (const auto& c : cases) {
    auto r = parseTemplate("t", c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.want);
  }
}

TEST(Tokens, Kinds) {
  auto t = jTokens(R"(a.b1 >= 1.5 // "q\"\n\r\\" 'x' 1.2.3 4.x && !=)");
  ASSERT_TRUE(t);
  std::vector<std::string> texts;
  for (const auto& tok : *t) texts.push_back(tok.s);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", ".", "b1", ">=", "1.5", "//", "q\"\nr\\", "x", "1.2.3", "4", ".", "x",
                                             "&&", "!="}));
  EXPECT_EQ((*t)[6].k, TokKind::Str);
  EXPECT_EQ((*t)[4].k, TokKind::Num);
  EXPECT_EQ((*t)[2].k, TokKind::Id);
  EXPECT_EQ((*t)[3].k, TokKind::Op);
}

TEST(Tokens, Errors) {
  EXPECT_EQ(jTokens("'abc").error().message, "unclosed string");
  EXPECT_EQ(jTokens("\"abc\\").error().message, "unclosed string");
  EXPECT_EQ(jTokens("a $ b").error().message, "unexpected \"$\"");
  EXPECT_EQ(jTokens("a \u00e9").error().message, "unexpected \"\u00e9\"");
}

}  // namespace
}  // namespace corvane::templates
