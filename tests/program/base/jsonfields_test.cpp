/*
 * Checks the conversion between C++ structs and JSON trees that is driven by a table of fields,
 * which a struct usually hands out through its own jsonFields(). Writing goes through toJson and
 * then dumpJson; reading goes from a parse call to decodeInto, fromJson or decodeFields. These
 * fill an object that already exists, so what it held beforehand matters to several expectations.
 * A field of the wrong type yields an error, yet its neighbours are still decoded, and the tests
 * check both halves of that rule.
 */
#include "program/base/jsonfields.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct Inner {
  std::string Name;
  int Level = 0;
  static constexpr auto jsonFields() { return std::tuple{field("name", &Inner::Name), field("level", &Inner::Level)}; }
};

// The first two fields carry no Omit::Empty, so they are written even when zero or empty; the
// others vanish from the output while they hold their default. The order of the table is the order
// of the output, and it also settles which error is named first.
struct Record {
  std::int64_t ID = 0;
  std::string FirstSeen;
  bool Persist = false;
  double Weight = 0;
  std::vector<std::string> Tags;
  std::map<std::string, Inner> Friends;
  std::optional<Inner> Best;
  std::string Note;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &Record::ID),
                      field("first_seen", &Record::FirstSeen),
                      field("persist", &Record::Persist, Omit::Empty),
                      field("weight", &Record::Weight, Omit::Empty),
                      field("tags", &Record::Tags, Omit::Empty),
                      field("friends", &Record::Friends, Omit::Empty),
                      field("best", &Record::Best, Omit::Empty),
                      field("note", &Record::Note, Omit::Empty)};
  }
};

TEST(JsonFields, WritesDeclaredOrderAndOmitsEmpty) {
  Record r;
  r.ID = 7;
  EXPECT_EQ(dumpJson(toJson(r)), R"({"id":7,"first_seen":""})");
  // Fields are set out of table order and friend "z" goes in before "a". The output still follows
  // the table, and the friends come out sorted because std::map iterates by key. Persist and
  // Weight stay at their defaults and so remain absent.
  r.Note = "n";
  r.Tags = {"a"};
  r.Best = Inner{"b", 2};
  r.Friends["z"] = {"zed", 1};
  r.Friends["a"] = {"ay", 3};
  EXPECT_EQ(
      dumpJson(toJson(r)),
      R"({"id":7,"first_seen":"","tags":["a"],"friends":{"a":{"name":"ay","level":3},"z":{"name":"zed","level":1}},"best":{"name":"b","level":2},"note":"n"})");
}

TEST(JsonFields, RoundTrips) {
  Record r;
  r.ID = 1;
  r.FirstSeen = "2026-01-01T00:00:00Z";
  r.Persist = true;
  r.Weight = 1.5;
  r.Tags = {"x", "y"};
  r.Friends["k"] = {"kay", 4};
  r.Best = Inner{"b", 9};
  Record back;
  // The text is written with an indent of 2 to show that whitespace does not disturb the way back.
  // Record has no equality operator, so the two sides are compared through their compact dumps.
  ASSERT_TRUE(decodeInto(parseJsonText(dumpJson(toJson(r), 2)).value(), back));
  EXPECT_EQ(dumpJson(toJson(back)), dumpJson(toJson(r)));
}

TEST(JsonFields, DecodesOntoDefaultsWithCaseInsensitiveKeys) {
  Record r;
  r.Note = "kept";
  r.Tags = {"old1", "old2"};
  r.Friends["old"] = {"o", 1};
  // "ID" and "First_Seen" differ in case from the table, and so does "NAME" one level down, so
  // folding has to reach nested structs too. The record is filled beforehand to tell replacing,
  // merging and keeping apart.
  auto j = Json::parse(R"({"ID": 5, "First_Seen": "t", "tags": ["new"], "friends": {"new": {"NAME": "n"}}})");
  ASSERT_TRUE(decodeInto(j, r));
  EXPECT_EQ(r.ID, 5);
  EXPECT_EQ(r.FirstSeen, "t");
  EXPECT_EQ(r.Note, "kept");                           // absent keys keep their value
  EXPECT_EQ(r.Tags, std::vector<std::string>{"new"});  // lists are replaced
  EXPECT_EQ(r.Friends.size(), 2u);                     // maps merge entry by entry
  EXPECT_EQ(r.Friends["new"].Name, "n");
}

TEST(JsonFields, ExactKeyWinsOverFoldedOne) {
  Record r;
  ASSERT_TRUE(decodeInto(Json::parse(R"({"Note": "folded", "note": "exact"})"), r));
  EXPECT_EQ(r.Note, "exact");
}

TEST(JsonFields, NullClearsListsMapsAndOptionals) {
  Record r;
  r.Tags = {"a"};
  r.Friends["a"] = {};
  r.Best = Inner{};
  r.Note = "stays";
  // Null is not a type error here: the call succeeds. A list, map or optional is emptied by it,
  // while a string keeps its old value.
  ASSERT_TRUE(decodeInto(Json::parse(R"({"tags": null, "friends": null, "best": null, "note": null})"), r));
  EXPECT_TRUE(r.Tags.empty());
  EXPECT_TRUE(r.Friends.empty());
  EXPECT_FALSE(r.Best);
  EXPECT_EQ(r.Note, "stays");
}

TEST(JsonFields, WrongTypesAreReportedAndTheRestDecoded) {
  // Each text puts a good "note" after one bad field, so a decoder that stopped at the first error
  // would leave Note empty. The third id is too long for 64 bits, so the parser holds it as a
  // double, and it must be refused rather than wrapped or cut.
  struct Case {
    const char* json;
    const char* errorMentions;
  } cases[] = {
      {R"({"id": "seven", "note": "n"})", "\"id\""},
      {R"({"id": 1.5, "note": "n"})", "\"id\""},
      {R"({"id": 99999999999999999999, "note": "n"})", "\"id\""},
      {R"({"persist": 1, "note": "n"})", "\"persist\""},
      {R"({"tags": "a", "note": "n"})", "\"tags\""},
      {R"({"best": [], "note": "n"})", "\"best\""},
  };
  for (const auto& c : cases) {
    Record r;
    auto result = decodeInto(Json::parse(c.json), r);
    ASSERT_FALSE(result) << c.json;
    EXPECT_NE(result.error().message.find(c.errorMentions), std::string::npos) << result.error().message;
    EXPECT_EQ(r.Note, "n") << c.json;
  }
}

// The decoder reads both DOMs under both key rules; these run a check over all four.
template <class F>
void forEachDomAndKeyMatch(F check) {
  // The template arguments cannot be deduced from the call, so the lambda's operator() is named
  // explicitly; the template keyword is needed because the type of check depends on F. The text
  // passed along tells failures of the four runs apart.
  check.template operator()<Json, KeyMatch::ExactThenFolded>("ordered, exact then folded");
  check.template operator()<Json, KeyMatch::Folded>("ordered, folded");
  check.template operator()<LineJson, KeyMatch::ExactThenFolded>("plain, exact then folded");
  check.template operator()<LineJson, KeyMatch::Folded>("plain, folded");
}

struct Numbers {
  std::int64_t Big = 0;
  int Mid = 0;
  std::uint8_t Small = 0;
  std::uint64_t Count = 0;
  std::string Note;
  static constexpr auto jsonFields() {
    return std::tuple{field("big", &Numbers::Big), field("mid", &Numbers::Mid), field("small", &Numbers::Small),
                      field("count", &Numbers::Count), field("note", &Numbers::Note)};
  }
};

// Stores written by older versions hold whole numbers as 1.0; the game link follows the same rule.
TEST(JsonFields, OneNumberRuleForEveryDomAndKeyMatch) {
  // The floating-point rows sit on the edges of the types. -9.223372036854775808e18 is exactly
  // -2^63 and fits int64, while the same number without the sign is one past its maximum.
  // 1.8446744073709552e19 is 2^64, one past the uint64 maximum, whereas 1e19 is too large for
  // int64 but fits uint64.
  struct Case {
    const char* json;
    const char* error;  // empty: decodes
    std::int64_t big;
    int mid;
    unsigned small;
    std::uint64_t count;
  } cases[] = {
      {R"({"big": 7, "mid": -3, "small": 255, "count": 18446744073709551615})", "", 7, -3, 255,
       18446744073709551615ull},
      {R"({"big": 7.0, "mid": -3.0, "small": 255.0, "count": 1e19})", "", 7, -3, 255, 10000000000000000000ull},
      {R"({"big": -9.223372036854775808e18})", "", std::numeric_limits<std::int64_t>::min(), 0, 0, 0},
      {R"({"mid": 1.5})", R"(cannot decode number into "mid" (expected integer))", 0, 0, 0, 0},
      {R"({"mid": "7"})", R"(cannot decode string into "mid" (expected number))", 0, 0, 0, 0},
      {R"({"mid": 2147483648})", R"(cannot decode number into "mid" (expected number in range))", 0, 0, 0, 0},
      {R"({"mid": 2147483648.0})", R"(cannot decode number into "mid" (expected number in range))", 0, 0, 0, 0},
      {R"({"big": 9.223372036854775808e18})", R"(cannot decode number into "big" (expected number in range))", 0, 0, 0,
       0},
      {R"({"big": 1e300})", R"(cannot decode number into "big" (expected number in range))", 0, 0, 0, 0},
      {R"({"small": 256.0})", R"(cannot decode number into "small" (expected number in range))", 0, 0, 0, 0},
      {R"({"small": -1})", R"(cannot decode number into "small" (expected number in range))", 0, 0, 0, 0},
      {R"({"count": -1.0})", R"(cannot decode number into "count" (expected number in range))", 0, 0, 0, 0},
      {R"({"count": 1.8446744073709552e19})", R"(cannot decode number into "count" (expected number in range))", 0, 0,
       0, 0},
  };
  // A failed ASSERT returns from this lambda only, so the remaining combinations of DOM and key
  // rule still run.
  forEachDomAndKeyMatch([&]<class J, KeyMatch K>(const char* how) {
    for (const auto& c : cases) {
      Numbers n;
      auto result = decodeInto<K>(J::parse(c.json), n);
      if (*c.error) {
        ASSERT_FALSE(result) << how << ": " << c.json;
        EXPECT_EQ(result.error().message, c.error) << how;
        // The zeros in the rows that expect an error are fillers and are not compared.
        continue;
      }
      ASSERT_TRUE(result) << how << ": " << c.json << ": " << result.error().message;
      EXPECT_EQ(n.Big, c.big) << how << ": " << c.json;
      EXPECT_EQ(n.Mid, c.mid) << how << ": " << c.json;
      EXPECT_EQ(n.Small, c.small) << how << ": " << c.json;
      EXPECT_EQ(n.Count, c.count) << how << ": " << c.json;
    }
  });
}

TEST(JsonFields, EveryDomAndKeyMatchReportsOneErrorAndDecodesTheRest) {
  forEachDomAndKeyMatch([]<class J, KeyMatch K>(const char* how) {
    Record r;
    std::string error;
    fromJson<K>(J::parse(R"({"ID": "x", "Note": "n", "unknown": [1], "Best": {"LEVEL": 4}, "persist": 1})"), r, error);
    // Both "ID" and "persist" are bad, and which of them is reported may depend on the key rule,
    // so only the common part of the message is checked.
    EXPECT_NE(error.find("(expected "), std::string::npos) << how << ": " << error;
    EXPECT_EQ(r.ID, 0) << how;
    EXPECT_FALSE(r.Persist) << how;
    EXPECT_EQ(r.Note, "n") << how;
    ASSERT_TRUE(r.Best) << how;
    EXPECT_EQ(r.Best->Level, 4) << how;
  });
}

// The stores decode in table order, so with several bad fields the first of the table is named.
TEST(JsonFields, ExactThenFoldedReportsTheFirstFieldOfTheTable) {
  Record r;
  // The text names the bad fields in the reverse of table order, so reporting by position in the
  // text would give "note". The message also spells the key as the table does, "id", not "ID".
  auto result = decodeInto(Json::parse(R"({"note": 1, "persist": 1, "ID": "x"})"), r);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, R"(cannot decode string into "id" (expected number))");
}

TEST(JsonFields, FoldedTakesKeysInAnyCase) {
  Record r;
  ASSERT_TRUE(
      decodeInto<KeyMatch::Folded>(LineJson::parse(R"({"ID": 3, "FIRST_SEEN": "t", "best": {"nAmE": "b"}})"), r));
  EXPECT_EQ(r.ID, 3);
  EXPECT_EQ(r.FirstSeen, "t");
  ASSERT_TRUE(r.Best);
  EXPECT_EQ(r.Best->Name, "b");
}

// Long records give their table in chunks; decoding sees one table.
struct Chunked {
  int A = 0, B = 0, C = 0;
  std::string D;
};
// The table can live outside the record: decodeFields takes this type as a template argument and
// reads fields(), here a tuple of tuples.
struct ChunkedTable {
  static constexpr auto fields() {
    return std::tuple{std::tuple{field("a", &Chunked::A), field("b", &Chunked::B)}, std::tuple{field("c", &Chunked::C)},
                      std::tuple{field("d", &Chunked::D)}};
  }
};

TEST(JsonFields, ChunkedTableDecodesAsOne) {
  Chunked c;
  std::string error;
  // The bad "b" sits in the first chunk and must not keep the later chunks from being decoded. "D"
  // has to be found by folding in the last chunk.
  decodeFields<KeyMatch::ExactThenFolded, ChunkedTable>(Json::parse(R"({"D": "x", "c": 3, "b": "two", "a": 1})"), c,
                                                        error);
  EXPECT_EQ(error, R"(cannot decode string into "b" (expected number))");
  EXPECT_EQ(c.A, 1);
  EXPECT_EQ(c.B, 0);
  EXPECT_EQ(c.C, 3);
  EXPECT_EQ(c.D, "x");
}

TEST(JsonFields, ParseErrorsAndBadUtf8) {
  EXPECT_FALSE(parseJsonText("{\"a\":"));
  EXPECT_FALSE(parseJsonText(""));
  // The byte 0xff cannot occur in UTF-8; it is written as U+FFFD, the bytes EF BF BD, instead of
  // making the dump fail.
  Json j = std::string("bad \xff byte");
  EXPECT_EQ(dumpJson(j), "\"bad \xEF\xBF\xBD byte\"");
  // The line parser reports bad text through a discarded tree, where parseJsonText returns a
  // result that tests false.
  EXPECT_TRUE(parseJsonLine("{\"a\":").is_discarded());
  EXPECT_EQ(parseJsonLine(R"({"a":1})")["a"], 1);
}

}  // namespace
}  // namespace corvane
