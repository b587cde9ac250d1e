// The YAML dialect: reading block and flow forms, scalars and errors; writing records, maps and strings
// so that they read back; decoding into records.
#include "program/events/yaml.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace corvane::events::test {
namespace {

// Tables of short texts pin down the YAML dialect from both ends: yamlParse against values given
// as JSON, and yamlEncode and yamlQuote against exact output, which is then read again. yamlDecode
// is checked on records that describe their keys through jsonFields. Hostile inputs, such as very
// deep nesting, must end with an error instead of a crash or an endless loop. The helper read
// reports a parse failure and returns the text "<error>", so the remaining cases of a table still
// run.
Json read(std::string_view text) {
  auto v = yamlParse(text);
  EXPECT_TRUE(v.has_value()) << text << " -> " << (v ? "" : v.error().message);
  return v ? *v : Json("<error>");
}

struct ReadCase {
  const char* text;
  const char* json;  // the expected value as JSON
};

// A # starts a comment only after a blank, and a colon ends a key only before a blank or the
// line's end, so "x#y" and "top:level" stay whole. Only the lower-case 0x prefix makes a
// hexadecimal number. An unknown escape keeps its backslash, a byte order mark stays part of the
// first key, and of two equal keys the later wins.
TEST(YamlRead, ScalarsCommentsAndQuotes) {
  const ReadCase cases[] = {
      {"a: b # note", R"({"a":"b"})"},
      {"a: x#y", R"({"a":"x#y"})"},
      {"a: 'it''s #1'", R"({"a":"it's #1"})"},
      {"a: \"b # c\"", R"({"a":"b # c"})"},
      {"a: Yes\nb: ON\nc: true\nd: 'yes'\ne: off", R"({"a":true,"b":true,"c":true,"d":"yes","e":false})"},
      {"a: 0x1F\nb: 0X1F\nc: 007\nd: 1e3\ne: inf\nf: -12", R"({"a":31,"b":"0X1F","c":7,"d":1000.0,"e":"inf","f":-12})"},
      {"a: 12345678901234567890", R"({"a":1.2345678901234567e19})"},
      {"a: 1_000\nb: 0x1p-2\nc: ~\nd: NULL\ne:", R"({"a":1000.0,"b":0.25,"c":null,"d":null,"e":null})"},
      {"url: http://host:8080/x", R"({"url":"http://host:8080/x"})"},
      {"top:level", R"("top:level")"},
      {"a: \"tab\\there \\u00e9 \\x41\\101\"", R"({"a":"tab\there é AA"})"},
      {"a: \"bad \\q\"", R"({"a":"bad \\q"})"},
      {"a: \"x\\xff\"", R"({"a":"x\ufffd"})"},
      {"a: b\tc", R"({"a":"b  c"})"},
      {"\xEF\xBB\xBFkey: 1", "{\"\xEF\xBB\xBFkey\":1}"},
      {"\"quoted key\": 1\n'it''s': 2\n1: x", R"({"quoted key":1,"it's":2,"1":"x"})"},
      {"a: 1\na: 2", R"({"a":2})"},
  };
  // The expected maps are sorted by key, so the JSON texts can list their keys in the order of the
  // YAML.
  for (const auto& c : cases) EXPECT_EQ(read(c.text), sortedKeys(Json::parse(c.json))) << c.text;
}

// A map entry without a colon gets null, a comma inside quotes does not split, and text after the
// closing bracket is ignored.
TEST(YamlRead, FlowForms) {
  const ReadCase cases[] = {
      {"a: []\nb: {}", R"({"a":[],"b":{}})"},        {"a: [a, 'b c', 3]", R"({"a":["a","b c",3]})"},
      {"a: {a: 1, b}", R"({"a":{"a":1,"b":null}})"}, {"a: [1, [2, {k: v}]] trailing", R"({"a":[1,[2,{"k":"v"}]]})"},
      {"- [x, \"y, z\"]", R"([["x","y, z"]])"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), sortedKeys(Json::parse(c.json))) << c.text;
}

// A list may start in the same column as its key. With |, line feeds are kept and the end is cut
// to one feed; |- drops that one too. With >, a single feed becomes a blank and an empty line
// becomes a feed, so "one", "two", empty, "three" gives "one two\nthree\n". A # line at the
// block's indentation is text, while one further left is a comment. Several documents come back as
// one list.
TEST(YamlRead, BlockForms) {
  const ReadCase cases[] = {
      {"- - a", R"(["- a"])"},
      {"- name: x\n  value: 1\n- y", R"([{"name":"x","value":1},"y"])"},
      {"list:\n- a\n- b", R"({"list":["a","b"]})"},
      {"list:\n  - a\n  - b", R"({"list":["a","b"]})"},
      {"a:\n  b:\n    c: 1\n  d: [2]\ne: 3", R"({"a":{"b":{"c":1},"d":[2]},"e":3})"},
      {"a: |\n  one\n\n  two\n\nb: 1", R"({"a":"one\n\ntwo\n","b":1})"},
      {"a: |-\n  one\n    deeper\n", R"({"a":"one\n  deeper"})"},
      {"a: >\n  one\n  two\n\n  three\n", R"({"a":"one two\nthree\n"})"},
      {"k:\n  a: |\n      first\n    # kept\n  b: 1", R"({"k":{"a":"first\n","b":1}})"},
      {"a: |\n  # not a comment\n", R"({"a":"# not a comment\n"})"},
      {"- |\n  text\n- >-\n  x\n  y", R"(["text\n","x y"])"},
      {"# only a comment\n\n", "null"},
      {"a: 1\n---\nb: 2", R"([{"a":1},{"b":2}])"},
      {"---\na: 1\n", R"({"a":1})"},
      {"a:\n  - x\n  -\n    k: v", R"({"a":["x",{"k":"v"}]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), sortedKeys(Json::parse(c.json))) << c.text;
}

struct ErrorCase {
  const char* text;
  const char* error;
};

TEST(YamlRead, ErrorsNameTheLine) {
  const ErrorCase cases[] = {
      {"a: one\n  continued", "line 2: unexpected indentation"},
      {"a: 1\nb:c", "line 2: expected \"key: value\", got \"b:c\""},
      {"\n# c\na: \"x", "line 3: bad quoted string \"x"},
      {"a: |\n    first\n  less", "line 3: unexpected indentation"},
      {"a: 'open", "line 1: bad quoted string 'open"},
      {"- 'x", "line 1: bad quoted string 'x"},
      {"[a, b", "unclosed [ in \"[a, b\""},
      {"{a: 1", "unclosed { in \"{a: 1\""},
      {"a: [\"x]", "line 1: unclosed quote in \"[\\\"x]\""},
      {"a: [a, ", "line 1: unclosed [ in \"[a,\""},
      {"a: {k: ", "line 1: unexpected end of \"{k:\""},
  };
  for (const auto& c : cases) {
    auto v = yamlParse(c.text);
    // This has to stop the test: error() may be read only when there is no value.
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error().message, c.error) << c.text;
  }
}

// A flow collection that meets a character no rule consumes must end instead of looping.
TEST(YamlRead, FlowTextWithoutProgressIsAnError) {
  // In "[a}" the item is followed by a brace, where only a comma or a closing bracket could
  // continue the list.
  for (const char* text : {"[a}", "[: x]", "{a]", "[a: ]", "{[}"}) {
    auto v = yamlParse(text);
    ASSERT_FALSE(v.has_value()) << text;
    // Only the word is checked, since the rest of the message depends on the text. If the reader
    // loops again, the test hangs here instead of failing.
    EXPECT_NE(v.error().message.find("unexpected"), std::string::npos) << v.error().message;
  }
}

TEST(YamlRead, DeepNestingIsRefusedNotAStackOverflow) {
  EXPECT_FALSE(yamlParse(std::string(100000, '[')).has_value());
  std::string deep;
  // Each key is one blank deeper than the one before, which makes 5000 nested block maps, the same
  // danger to the stack as the brackets above.
  for (int i = 0; i < 5000; ++i) deep += std::string(static_cast<std::size_t>(i), ' ') + "k:\n";
  EXPECT_FALSE(yamlParse(deep).has_value());
  // Maps as keys of maps: each level's key is the JSON text of the one inside it.
  const std::string keys = std::string(40, '{') + "a: b" + std::string(40, '}');
  // Each level quotes the JSON text of the level inside it, which puts a backslash before each
  // quote and doubles the backslashes already there. The key's length thus about doubles per
  // level, and 40 levels would exhaust memory without the limit.
  auto nested = yamlParse(keys);
  ASSERT_FALSE(nested.has_value());
  EXPECT_NE(nested.error().message.find("a key longer than 4096 bytes"), std::string::npos) << nested.error().message;
  // A map as a key is still allowed; it is the length that is refused.
  EXPECT_TRUE(yamlParse("{{a: b}: c}").has_value());
}

// Inputs the fuzzer found or that once looped: each ends, with a value or an error, and what it reads
// is written and read again without harm.
TEST(YamlRead, FuzzRegressionsEnd) {
  const auto folder = corvane::test::sourceRoot() / "tests/program/events/yaml_fuzz_regressions";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Binary mode hands the reader the exact bytes of the file.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto value = yamlParse(text.str());
    // The second reading may fail, so its result is dropped; what matters is that it ends.
    if (value) (void)yamlParse(yamlEncode(*value));
    ++files;
  }
  // Guards against a folder that has lost its files, which would pass without testing anything.
  EXPECT_GE(files, 5);
}

struct Inner {
  std::string Name;
  int Count = 0;
  static constexpr auto jsonFields() { return std::tuple{field("name", &Inner::Name), field("count", &Inner::Count)}; }
};

struct Outer {
  std::string Title;
  std::vector<std::string> Tags;
  std::vector<Inner> Items;
  std::optional<double> Chance;
  std::optional<double> Left;
  std::string Empty;
  std::map<std::string, int> Scores;
  std::string Text;
  Inner Nested;
  // The order of the fields here is the order of the keys in the output. Chance and Left are both
  // empty optionals in the writing test: without Omit::Empty the first is written as null, with it
  // the second disappears.
  static constexpr auto jsonFields() {
    return std::tuple{field("title", &Outer::Title),
                      field("tags", &Outer::Tags),
                      field("items", &Outer::Items),
                      field("chance", &Outer::Chance),
                      field("left", &Outer::Left, Omit::Empty),
                      field("empty", &Outer::Empty, Omit::Empty),
                      field("scores", &Outer::Scores),
                      field("text", &Outer::Text),
                      field("nested", &Outer::Nested)};
  }
};

TEST(YamlWrite, RecordsListsAndMapsHaveTheirShape) {
  Outer o;
  o.Title = "two words";
  // The name "yes" must come out quoted, or it would read back as a boolean.
  o.Items = {{"a", 1}, {"yes", 2}};
  // Added in reverse, but std::map keeps its keys sorted, so alpha is written first.
  o.Scores = {{"zed", 1}, {"alpha", 2}};
  // One final line feed selects the plain | form; without it the writer uses |-.
  o.Text = "line one\nline two\n";
  o.Nested = {"n", 3};
  EXPECT_EQ(yamlEncode(o), "title: two words\n"
                           "tags: []\n"
                           "items:\n"
                           "- name: a\n"
                           "  count: 1\n"
                           "- name: \"yes\"\n"
                           "  count: 2\n"
                           "chance: null\n"
                           "scores:\n"
                           "  alpha: 2\n"
                           "  zed: 1\n"
                           "text: |\n"
                           "  line one\n"
                           "  line two\n"
                           "nested:\n"
                           "  name: n\n"
                           "  count: 3\n");
}

// Some texts are quoted for the sake of other readers: 2024-01-02, 0b101 and .inf are text in this
// dialect but a date, an integer and infinity in YAML 1.1. Invalid bytes and control characters
// become escapes, as does the invisible U+200B, while ordinary letters such as é stay as they are.
TEST(YamlWrite, QuotingOfTexts) {
  const std::pair<std::string, const char*> cases[] = {
      {"yes", "\"yes\""},
      {"12", "\"12\""},
      {"~", "\"~\""},
      {" lead", "\" lead\""},
      {"a: b", "\"a: b\""},
      {"two words", "two words"},
      {"", "\"\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"bell\a", "\"bell\\a\""},
      {"del\x7f", "\"del\\x7f\""},
      {"bad\xff", "\"bad\\xff\""},
      {"é ok", "é ok"},
      {"zw\u200bsp", "\"zw\\u200bsp\""},
      {"2024-01-02", "\"2024-01-02\""},
      {"0b101", "\"0b101\""},
      {".inf", "\".inf\""},
      {"---", "\"---\""},
      {"- x", "\"- x\""},
      {"?x", "\"?x\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(yamlQuote(text), quoted) << text;
}

// A whole float loses its fraction, so 300.0 is written as 300 and would read back as an integer.
// 1e21 is written with all its digits and still reads as a float, being too large for 64 bits.
TEST(YamlWrite, ScalarTexts) {
  const std::pair<Json, const char*> cases[] = {
      {0.5, "0.5"},   {300.0, "300"},    {1e21, "1000000000000000000000"},     {-7, "-7"},
      {true, "true"}, {nullptr, "null"}, {"two\nlines", "|-\n  two\n  lines"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(yamlEncode(Json::array({value})), "- " + std::string(text) + "\n") << value;
}

TEST(YamlWrite, WhatIsWrittenReadsBack) {
  Json values =
      Json::array({"plain",        "yes",       "12",  " lead",  "a: b", "it's",         "x # y",      "a\nb\n",
                   "a\n\nb",       "{x}",       "[y]", "- dash", "?q",   "null",         "0x1F",       "1e3",
                   "\xE2\x80\x8B", "tab\there", 1.25,  42,       false,  Json::object(), Json::array()});
  Json record = {{"list", values}, {"map", {{"b", 1}, {"a", {{"deep", values}}}}}, {"empty", Json::object()}};
  Json nested =
      Json::array({Json::array({1, Json::array({"a", "b"}), {{"k", Json::array({Json::array({true})})}}}), "x"});
  // A list inside a list gets a dash on a line of its own, because the reader takes "- - a" as the
  // text "- a".
  EXPECT_EQ(yamlEncode(Json::array({Json::array({1, 2})})), "-\n  - 1\n  - 2\n");
  for (const Json& v : {values, sortedKeys(record), nested, Json("top"), Json(3)}) {
    auto text = yamlEncode(v);
    EXPECT_EQ(read(text), v) << text;
  }
}

// Where the writer's output does not read back as written, by the dialect's own rules.
TEST(YamlWrite, KnownLossesOfLineFeedsAndLeadingBlanks) {
  // The block forms can keep one final line feed or none, so three become one.
  EXPECT_EQ(read(yamlEncode(Json{{"a", "x\n\n\n"}})), (Json{{"a", "x\n"}}));
  // The blanks of the first line are taken as part of the block's indentation, which leaves "next"
  // too far left. Either an error or a changed value is accepted as the loss.
  auto v = yamlParse(yamlEncode(Json{{"a", "  indented\nnext"}}));
  EXPECT_TRUE(!v || *v != (Json{{"a", "  indented\nnext"}}));
}

TEST(YamlDecode, FillsARecordByItsKeys) {
  Outer o;
  o.Title = "kept";
  // An empty text succeeds and leaves the record's fields as they were.
  ASSERT_TRUE(yamlDecode("", o).has_value());
  EXPECT_EQ(o.Title, "kept");
  // Keys match without regard to case, as TITLE and Name show, and an unknown key is skipped.
  ASSERT_TRUE(yamlDecode("TITLE: t\nitems:\n- Name: x\n  count: 2\nunknown: 1\nchance: 0.5\n", o).has_value());
  EXPECT_EQ(o.Title, "t");
  ASSERT_EQ(o.Items.size(), 1u);
  EXPECT_EQ(o.Items[0].Name, "x");
  EXPECT_EQ(o.Items[0].Count, 2);
  EXPECT_EQ(o.Chance, 0.5);
  // In turn: a list for a text, a map for a list, a fraction for an integer, a list for the
  // record, and two documents, which also read as a list.
  for (const char* bad : {"title: [1]", "items: {a: 1}", "items:\n- count: 1.5", "- a\n- b", "a: 1\n---\nb: 2"}) {
    Outer x;
    EXPECT_FALSE(yamlDecode(bad, x).has_value()) << bad;
  }
}

}  // namespace
}  // namespace corvane::events::test
