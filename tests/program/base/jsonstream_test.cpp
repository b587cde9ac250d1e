/*
 * Compares the streaming path, which goes between text and structs without a tree, with the tree
 * path for the same field tables. For reading, decodeJson and decodeLine are set against parsing a
 * tree and calling fromJson; for writing, encodeJson is set against nlohmann's dump of toJson. The
 * two sides must agree on values and on error messages. A type error leaves the other fields
 * decoded, whereas a syntax error leaves the target as it was.
 */
#include "program/base/jsonstream.h"

#include <gtest/gtest.h>

#include "program/base/timestamp.h"

namespace corvane {
namespace {

// nlohmann's own text of a tree: dumpJson writes through the writer under test.
std::string treeDump(const Json& j, int indent = -1) {
  // ensure_ascii is off, so valid UTF-8 passes through unescaped, and the replace handler writes
  // U+FFFD for ill-formed bytes instead of throwing.
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

struct Inner {
  std::string Name;
  int Level = 0;
  static constexpr auto jsonFields() { return std::tuple{field("name", &Inner::Name), field("level", &Inner::Level)}; }
};

// One field of every kind the field tables know.
struct Everything {
  std::int64_t ID = 0;
  std::uint32_t Small = 0;
  std::uint64_t Big = 0;
  double Weight = 0;
  bool Flag = false;
  std::string Text;
  std::vector<std::string> Tags;
  std::vector<std::vector<int>> Grid;
  std::map<std::string, Inner> Friends;
  std::optional<Inner> Best;
  std::optional<bool> Maybe;
  Json Raw;
  std::map<std::string, Json> Meta;
  Time When;
  std::array<double, 2> Spot{};
  std::vector<Inner> People;
  std::string LastSeen, Birthplace;  // keys of eight bytes and of more
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &Everything::ID),
                      field("small", &Everything::Small),
                      field("big", &Everything::Big),
                      field("weight", &Everything::Weight),
                      field("flag", &Everything::Flag),
                      field("text", &Everything::Text, Omit::Empty),
                      field("tags", &Everything::Tags),
                      field("grid", &Everything::Grid, Omit::Empty),
                      field("friends", &Everything::Friends),
                      field("best", &Everything::Best, Omit::Empty),
                      field("maybe", &Everything::Maybe),
                      field("raw", &Everything::Raw, Omit::Empty),
                      field("meta", &Everything::Meta),
                      field("when", &Everything::When),
                      field("spot", &Everything::Spot),
                      field("people", &Everything::People),
                      field("lastseen", &Everything::LastSeen, Omit::Empty),
                      field("birthplace", &Everything::Birthplace, Omit::Empty)};
  }
};

// Fills some fields beforehand so that a decode shows whether it kept, merged, replaced or cleared
// them; from an empty object, several of these would look alike.
Everything start() {
  Everything e;
  e.ID = 5;
  e.Tags = {"old"};
  e.Friends["kept"] = {"k", 1};
  e.Best = Inner{"b", 2};
  e.Meta["m"] = 1;
  return e;
}

// Decoding the text straight gives what decoding its tree gives, for both key policies: values, the
// first type error, and what a text that names a field twice or in another case makes.
TEST(JsonStream, DecodesAsTheTreeDecoderDoes) {
  // Several texts hold more than one type error, in an order that may differ from the table's, so
  // the streaming side must pick the same error to report as the tree side. 4294967296 is one past
  // the uint32 maximum. Repeated keys matter because a tree resolves them before decoding starts,
  // while the stream meets them one after another.
  const char* texts[] = {
      R"({"id":7,"small":4294967295,"big":18446744073709551615,"weight":2,"flag":true,"text":"t","tags":["a","b"],
          "grid":[[1],[2,3]],"friends":{"new":{"name":"n"},"kept":{"level":9}},"best":{"level":3},"maybe":false,
          "raw":{"z":[1,{"y":null}],"a":2},"meta":{"x":[]},"when":"2026-03-01T10:00:00.5+01:00","spot":[1.5,2],
          "people":[{"name":"p"},null,{"level":1.0}]})",
      R"({"id":null,"tags":null,"friends":null,"best":null,"maybe":null,"raw":null,"when":null,"text":null})",
      R"({"id":1.0,"small":4294967296,"big":-1,"weight":"heavy","flag":1,"text":5,"tags":"a","best":[],"when":"soon"})",
      R"({"id":2.5,"people":[{"level":"x"},{"name":3}],"friends":{"b":{"level":true},"a":{"level":"q"}}})",
      R"({"id":-9223372036854775808,"small":-1,"big":1e19,"weight":-0,"unknown":{"deep":[[[]]]}})",
      R"({"ID":3,"Tags":["c"],"Best":{"Name":"cased"}})",
      R"({"id":1,"id":2,"tags":["x"],"tags":["y","z"],"best":{"name":"a"},"best":{"level":4}})",
      R"({"ID":1,"id":2,"Id":3})",
      // The reader guesses each key from the one before; near misses of a learnt order must not pass.
      R"({"id":1,"small":2,"lastseen":"a","birthplace":"b","text":"t"})",
      R"({"id":1,"smal":2,"lastseen2":"a","birthplac":"b","text":"u"})",
      R"({"i":1,"smalll":2,"lastsee":"a","birthplacex":"b","tex":"v"})",
      R"({"id" :1, "small":2,"lastseen" : "a","birthplace":"b","text":"w"})",
      R"({"id":4,"small":5,"lastseen":"é","text":"x"})",
      R"({"id":1,"small":2,"lastseen":"a","birthplace":"b","text":"t","id":7})",
      R"({"id":1,"small":2,"Lastseen":"a","birthplace":"b"})",
      R"({"id":1,"x":2})",
      R"({"spot":[1,2,3],"grid":[[1,"x"]],"meta":{"k":{"deep":true}}})",
      R"([1,2])",
      R"(null)",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    {
      Everything streamed = start(), tree = start();
      auto fromText = decodeJson(text, streamed);
      std::string error;
      fromJson(parseJsonText(text).value(), tree, error);
      ASSERT_EQ(bool(fromText), error.empty()) << (fromText ? "" : fromText.error().message);
      if (!fromText) {
        EXPECT_EQ(fromText.error().message, error);
      }
      // Compared after a type error as well, because both sides must have decoded the same
      // remaining fields.
      EXPECT_EQ(toJson(streamed), toJson(tree));
    }
    {
      // decodeLine returns a new object instead of filling a given one, so the tree side starts
      // from a default Everything, not from start(), and uses the folded key rule.
      auto fromLine = decodeLine<Everything>(text);
      LineJson tree = parseJsonLine(text);
      Everything fromTree;
      // A line must hold an object: for [1,2] and null the tree is not decoded at all, and this
      // fixed message is expected.
      std::string error = tree.is_object() ? "" : "not a JSON object";
      if (tree.is_object()) fromJson<KeyMatch::Folded>(tree, fromTree, error);
      ASSERT_EQ(bool(fromLine), error.empty()) << (fromLine ? "" : fromLine.error().message);
      if (!fromLine) {
        EXPECT_EQ(fromLine.error().message, error);
        // A failed decodeLine carries no object to compare, unlike decodeJson above, which writes
        // into its argument.
        continue;
      }
      EXPECT_EQ(toJson(*fromLine), toJson(fromTree));
    }
  }
}

TEST(JsonStream, SyntaxErrorsSayWhereAndLeaveTheValue) {
  Everything e = start();
  auto r = decodeJson("{\n  \"id\": 9,\n  \"tags\": [1,]\n}", e);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "parse error at line 3, column 14: unexpected character; expected a value");
  EXPECT_EQ(e.ID, 5);
  EXPECT_EQ(e.Tags, std::vector<std::string>{"old"});
}

TEST(JsonStream, WritesWhatTheTreeWriterWrites) {
  Everything e = start();
  // Decodes onto start() to get awkward content: markup, a control character, an empty inner list,
  // a null in a map and a number with a large exponent.
  ASSERT_TRUE(decodeJson(R"({"text":"<q> \"\u0001\"","grid":[[]],"raw":{"b":1,"a":[]},"when":"2026-03-01T10:00:00Z",
                             "meta":{"z":1.0,"a":null},"people":[{"name":"p"}],"spot":[0.1,1e21],"maybe":true})",
                         e));
  for (int indent : {-1, 2}) {
    auto text = encodeJson(e, JsonStyle{.indent = indent});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, treeDump(toJson(e), indent));
  }
  // A store's lists that hold nothing are written as null.
  e.Tags.clear();
  e.People.clear();
  e.Grid.clear();  // omitted when empty, whatever the style
  // The expected tree is made after the clearing and then patched by hand. Raw still contains an
  // empty list under "a", which is left as [] here, so the style must affect the struct's own
  // lists and not those inside a raw tree.
  Json expected = toJson(e);
  expected["tags"] = nullptr;
  expected["people"] = nullptr;
  EXPECT_EQ(*encodeJson(e, JsonStyle{.emptyListsAsNull = true}), treeDump(expected));
}

}  // namespace
}  // namespace corvane
