#include "program/base/jsonfields.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct Inner {
  std::string Name;
  int Level = 0;
  static constexpr auto jsonFields() { return std::tuple{field("name", &Inner::Name), field("level", &Inner::Level)}; }
};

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
  r.Note = "n";
  r.Tags = {"a"};
  r.Best = Inner{"b", 2};
  r.Friends["z"] = {"zed", 1};
  r.Friends["a"] = {"ay", 3};
  EXPECT_EQ(dumpJson(toJson(r)),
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
  ASSERT_TRUE(decodeInto(parseJsonText(dumpJson(toJson(r), 2)).value(), back));
  EXPECT_EQ(dumpJson(toJson(back)), dumpJson(toJson(r)));
}

TEST(JsonFields, DecodesOntoDefaultsWithCaseInsensitiveKeys) {
  Record r;
  r.Note = "kept";
  r.Tags = {"old1", "old2"};
  r.Friends["old"] = {"o", 1};
  auto j = Json::parse(R"({"ID": 5, "First_Seen": "t", "tags": ["new"], "friends": {"new": {"NAME": "n"}}})");
  ASSERT_TRUE(decodeInto(j, r));
  EXPECT_EQ(r.ID, 5);
  EXPECT_EQ(r.FirstSeen, "t");
  EXPECT_EQ(r.Note, "kept");                                  // absent keys keep their value
  EXPECT_EQ(r.Tags, std::vector<std::string>{"new"});         // lists are replaced
  EXPECT_EQ(r.Friends.size(), 2u);                            // maps merge entry by entry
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
  ASSERT_TRUE(decodeInto(Json::parse(R"({"tags": null, "friends": null, "best": null, "note": null})"), r));
  EXPECT_TRUE(r.Tags.empty());
  EXPECT_TRUE(r.Friends.empty());
  EXPECT_FALSE(r.Best);
  EXPECT_EQ(r.Note, "stays");
}

TEST(JsonFields, WrongTypesAreReportedAndTheRestDecoded) {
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

TEST(JsonFields, ParseErrorsAndBadUtf8) {
  EXPECT_FALSE(parseJsonText("{\"a\":"));
  EXPECT_FALSE(parseJsonText(""));
  Json j = std::string("bad \xff byte");
  EXPECT_EQ(dumpJson(j), "\"bad \xEF\xBF\xBD byte\"");
}

}  // namespace
}  // namespace corvane
