#include "program/web/json_replies.h"

#include <gtest/gtest.h>

namespace corvane::web {
namespace {

struct Sample {
  std::string Name;
  int Count = 0;
  std::vector<std::string> Tags;
  static constexpr auto jsonFields() {
    return std::tuple{field("name", &Sample::Name), field("count", &Sample::Count), field("tags", &Sample::Tags)};
  }
};

TEST(WriteJSON, NullAndEmptyListsBecomeBrackets) {
  for (const Json& value : {Json(nullptr), Json::array()}) {
    Reply reply;
    writeJSON(reply, value);
    EXPECT_EQ(reply.body(), "[]\n");
    EXPECT_EQ(reply.status(), 200);
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
    EXPECT_EQ(reply.header("Cache-Control"), "no-store");
  }
  Reply list;
  writeJSON(list, std::vector<Sample>{});
  EXPECT_EQ(list.body(), "[]\n");
  Reply none;
  writeJSON(none, std::optional<Sample>{});
  EXPECT_EQ(none.body(), "null\n");
}

TEST(WriteJSON, EscapesHtmlAndKeepsTheCallersStatus) {
  Reply reply;
  reply.setStatus(201);
  writeJSON(reply, Sample{"<b>Tom & Jerry</b>", 2, {"a>b"}});
  EXPECT_EQ(reply.status(), 201);
  EXPECT_EQ(reply.body(),
            "{\"name\":\"\\u003cb\\u003eTom \\u0026 Jerry\\u003c/b\\u003e\",\"count\":2,\"tags\":[\"a\\u003eb\"]}\n");
  EXPECT_EQ(Json::parse(reply.body())["name"], "<b>Tom & Jerry</b>");
}

// The reply text is nlohmann's compact dump with <, > and & escaped, whatever the value holds; a typed
// value gives the bytes its document tree would.
TEST(WriteJSON, TextIsTheDumpWithHtmlEscapedForTreesAndRecords) {
  auto reference = [](const Json& value) {
    std::string out;
    for (char c : value.dump(-1, ' ', false, Json::error_handler_t::replace)) {
      if (c == '<') out += "\\u003c";
      else if (c == '>') out += "\\u003e";
      else if (c == '&') out += "\\u0026";
      else out += c;
    }
    return out + "\n";
  };
  const Json cases[] = {
      Json::object(),
      Json{{"a<b", "x&y>"}, {"n", -7}, {"u", 18446744073709551615ull}, {"f", 0.1}, {"big", 1e300}, {"t", true}},
      Json{
          {"nested", Json::array({Json::object(), Json::array(), nullptr, 2.5, "\u00e9\u00b7 \"q\" \\ \n\t\x01\x7f"})}},
      Json{{"bad utf-8", std::string("ok \xff\xfe <tail>")}, {"cut", std::string("\xe2\x82")}},
      Json::array({1, 2, 3}),
  };
  for (const Json& value : cases) EXPECT_EQ(jsonReplyText(value), reference(value));
  std::vector<Sample> records = {{"<b>&", -1, {"x", "y<"}}, {"", 0, {}}, {std::string("\xc3"), 3, {"\u00b7"}}};
  Reply list;
  writeJSON(list, records);
  EXPECT_EQ(list.body(), reference(toJson(records)));
  Reply one;
  writeJSON(one, records.front());
  EXPECT_EQ(one.body(), reference(toJson(records.front())));
  EXPECT_EQ(one.header("Content-Type"), "application/json");
}

TEST(Fail, AnswersTheJsonErrorForm) {
  Reply reply;
  reply.write("partial");
  fail(reply, 404, "not found");
  EXPECT_EQ(reply.status(), 404);
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  EXPECT_EQ(reply.header("Cache-Control"), "no-store");
  EXPECT_EQ(reply.body(), "{\"error\":\"not found\"}\n");
}

TEST(Mask, ShowsOnlyTheLastFourBytesOfLongSecrets) {
  struct Case {
    const char* secret;
    const char* shown;
  } cases[] = {
      {"  sk-abcdefghij  ", "\u2022\u2022\u2022\u2022ghij"},  // 13 characters with blanks around
      {"12345678", "\u2022\u2022\u2022\u2022"},
      {"123456789", "\u2022\u2022\u2022\u20226789"},
      {"x", "\u2022\u2022\u2022\u2022"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mask(c.secret), c.shown) << c.secret;
  EXPECT_TRUE(isMasked(mask("sk-abcdefghij")));
  EXPECT_FALSE(isMasked("sk-abcdefghij"));
}

TEST(ReadJSON, MatchesKeysExactlyThenInAnyCase) {
  struct Case {
    std::string body;
    std::string name;
    int count;
    bool ok;
  } cases[] = {
      {R"({"name":"a","count":3})", "a", 3, true},
      {R"({"NAME":"b","Count":4,"unknown":1})", "b", 4, true},
      {R"({"Name":"wrong","name":"exact"})", "exact", 0, true},
      {R"({"name":"first"} {"name":"second"})", "first", 0, true},
      {R"({"name":"c"} trailing garbage)", "c", 0, true},
      {R"({"name":"d","count":"x"})", "d", 0, false},  // type error, the other fields still decode
      {"", "", 0, false},
      {"   ", "", 0, false},
      {R"({"name":)", "", 0, false},
  };
  for (const auto& c : cases) {
    Request request = Request::make("POST", "/x", c.body);
    Sample sample;
    auto result = readJSON(request, sample);
    EXPECT_EQ(result.has_value(), c.ok) << c.body;
    EXPECT_EQ(sample.Name, c.name) << c.body;
    EXPECT_EQ(sample.Count, c.count) << c.body;
  }
  Request empty = Request::make("POST", "/x", "");
  Sample sample;
  EXPECT_EQ(readJSON(empty, sample).error().message, "EOF");
}

TEST(ReadJSON, RefusesBodiesOverFourMebibytes) {
  std::string fits = "{\"name\":\"" + std::string(kJsonBodyLimit - 11, 'a') + "\"}";
  ASSERT_EQ(fits.size(), kJsonBodyLimit);
  Request atLimit = Request::make("POST", "/x", fits);
  Sample sample;
  EXPECT_TRUE(readJSON(atLimit, sample));
  Request over = Request::make("POST", "/x", fits + " ");
  auto result = readJSON(over, sample);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kBodyTooLarge);
}

}  // namespace
}  // namespace corvane::web
