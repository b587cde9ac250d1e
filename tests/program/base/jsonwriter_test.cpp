#include "program/base/jsonwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "program/base/jsonfields.h"

namespace corvane {
namespace {

// nlohmann's own text of a tree: dumpJson writes through the writer under test.
std::string treeDump(const Json& j, int indent = -1) {
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Trees of every kind of value, written compact and indented, give the tree writer's bytes.
TEST(JsonWriter, WritesWhatTheTreeWriterWrites) {
  Json odd = Json::object();
  odd["text"] = "Zo\xc3\xab \"q\" \\ / \b\f\n\r\t \x01\x1f\x7f <&> \xe2\x98\x83 \xf0\x9f\x98\x80";
  odd["broken"] = "\xff\xfe cut \xe2\x82 end \xc0\x80";
  odd["numbers"] = Json::array({0, -0.0, 0.1, 1.0, 1e21, 1e-7, 123456789.125, 5e-324, 1.7976931348623157e308,
                                std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(),
                                std::nan(""), std::numeric_limits<double>::infinity()});
  odd["empty"] = Json::object({{"list", Json::array()}, {"map", Json::object()}, {"null", nullptr}});
  odd["nested"] = Json::parse(R"([[[{"a":[true,false]}]],{}])");
  odd["k\"ey\n"] = 1;
  for (int indent : {-1, 0, 2, 4}) {
    SCOPED_TRACE(indent);
    std::string out;
    JsonWriter w(out, JsonStyle{.indent = indent});
    w.tree(odd);
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(out, treeDump(odd, indent));
    EXPECT_EQ(dumpJson(odd, indent), out);
  }
  // What has no JSON text is written as nlohmann writes it.
  const Json discarded(Json::value_t::discarded);
  EXPECT_EQ(dumpJson(discarded), treeDump(discarded));
  EXPECT_EQ(dumpJson(Json::array({1, discarded})), treeDump(Json::array({1, discarded})));
}

// Views with no bytes, which may hold no pointer at all (a record's unset text), as keys and values.
TEST(JsonWriter, EmptyViewsAsKeysAndValues) {
  std::string out;
  JsonWriter w(out, JsonStyle{.indent = -1});
  w.beginObject();
  w.plainKey(std::string_view{});
  w.string(std::string_view{});
  w.key(std::string_view{});
  w.string("");
  w.endObject();
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(out, R"({"":"","":""})");
}

// An object's members written in two runs by two writers, split after every member in turn, join into
// the bytes one writer writes, compact and indented.
TEST(JsonWriter, RunsOfMembersFromSeveralWritersJoinIntoOneObject) {
  const Json members = Json::parse(R"({"a":1,"b":[true,{"c":null}],"d":{},"e":"x"})");
  for (int indent : {-1, 2}) {
    for (std::size_t split = 0; split <= members.size(); ++split) {
      SCOPED_TRACE(testing::Message() << "indent " << indent << ", split after " << split);
      std::string first, second;
      JsonWriter opening(first, JsonStyle{.indent = indent});
      opening.beginObject();
      JsonWriter rest(second, JsonStyle{.indent = indent});
      rest.continueObject(split > 0);
      std::size_t at = 0;
      for (auto it = members.begin(); it != members.end(); ++it, ++at) {
        JsonWriter& w = at < split ? opening : rest;
        w.key(it.key());
        w.tree(it.value());
      }
      rest.endObject();
      EXPECT_EQ(first + second, treeDump(members, indent));
    }
  }
}

// Every kind of byte that needs a look (the escapes, control bytes, markup, UTF-8 of each length, ill-formed
// UTF-8) at every place in texts of every length around the writer's steps of 4, 8 and 16 bytes, among
// plain bytes of every value, as keys and as values, with markup escaped or not: the tree writer's bytes.
TEST(JsonWriter, EveryByteThatNeedsALookAtEveryPlace) {
  const std::string_view specials[] = {"\"",
                                       "\\",
                                       "\b",
                                       "\f",
                                       "\n",
                                       "\r",
                                       "\t",
                                       std::string_view("\0", 1),
                                       "\x01",
                                       "\x1f",
                                       "\x7f",
                                       "<",
                                       ">",
                                       "&",
                                       "/",
                                       "\xc3\xab",
                                       "\xe2\x98\x83",
                                       "\xf0\x9f\x98\x80",
                                       "\xff",
                                       "\xe2\x82",
                                       "\xc0\x80",
                                       "\xed\xa0\x80",
                                       "\x80",
                                       ""};
  std::string plain;  // every byte that needs no look in any style
  for (char c = 0x20; c < 0x7f; ++c)
    if (c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') plain += c;
  for (bool html : {false, true})
    for (std::size_t size = 0; size <= 40; ++size)
      for (std::size_t s = 0; s < std::size(specials); ++s)
        for (std::size_t at = 0; at < std::max<std::size_t>(size, 1); ++at) {
          std::string text;
          for (std::size_t i = 0; i < size; ++i) text += plain[(i * 7 + size) % plain.size()];
          if (size > 0) text.replace(at, 1, specials[s]);
          std::string quoted = treeDump(Json(text));
          if (html)
            for (auto [mark, escape] : {std::pair{'<', "\\u003c"}, {'>', "\\u003e"}, {'&', "\\u0026"}})
              for (auto p = quoted.find(mark); p != std::string::npos; p = quoted.find(mark, p))
                quoted.replace(p, 1, escape);
          std::string out;
          JsonWriter w(out, JsonStyle{.escapeHtml = html});
          w.beginObject();
          w.key(text);
          w.string(text);
          w.endObject();
          ASSERT_EQ(out, "{" + quoted + ":" + quoted + "}")
              << "html " << html << ", size " << size << ", special " << s << " at " << at;
        }
}

TEST(JsonWriter, MarkupEscapesAndGoNumbers) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{30, "30"},          {1.3, "1.3"},           {1e-7, "1e-7"},
               {1e21, "1e+21"},     {0.000001, "0.000001"}, {123456789.125, "123456789.125"},
               {1.5e-10, "1.5e-10"}};
  for (const auto& c : cases) {
    std::string out;
    JsonWriter w(out, JsonStyle{.numbers = JsonStyle::Numbers::Go});
    w.number(c.value);
    EXPECT_EQ(out, c.text);
  }
  std::string out;
  JsonWriter w(out, JsonStyle{.numbers = JsonStyle::Numbers::Go, .escapeHtml = true});
  w.beginArray();
  w.string("<b>Tom & Jerry</b>");
  w.string("bad \xff <");
  w.endArray();
  EXPECT_EQ(out, R"(["\u003cb\u003eTom \u0026 Jerry\u003c/b\u003e","bad )"
                 "\xef\xbf\xbd"
                 R"( \u003c"])");
  EXPECT_TRUE(w.ok());
  std::string infinite;
  JsonWriter refuses(infinite, JsonStyle{.numbers = JsonStyle::Numbers::Go});
  refuses.number(std::numeric_limits<double>::infinity());
  EXPECT_FALSE(refuses.ok());
}

}  // namespace
}  // namespace corvane
