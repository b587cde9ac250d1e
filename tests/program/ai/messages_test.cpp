/*
 * Checks the conversions a chat message goes through: JSON is decoded into Msg values, these
 * become the request body, and a shortened copy goes to the log. Two text helpers are covered as
 * well, one choosing a reasoning effort from the model name and one cutting thinking blocks out of
 * a reply. The tests share no state, so they can run in any order.
 */
#include "program/ai/messages.h"

#include <gtest/gtest.h>

namespace corvane::ai {
namespace {

// Matching ignores case but is stricter than a bare prefix: "gpt-5-mini" counts as gpt-5, while
// "gpt-5x", "o0" and "omni" give no effort at all. "gpt-5.1" must be told apart from "gpt-5",
// since they get "none" and "minimal".
TEST(OpenAIReasoning, ModelTable) {
  struct Case {
    const char* model;
    std::optional<std::string> effort;
  } cases[] = {
      {"gpt-6", "none"},         {"GPT-6-turbo", "none"}, {"gpt-5", "minimal"},     {"gpt-5-mini", "minimal"},
      {"gpt-5-nano", "minimal"}, {"gpt-5.1", "none"},     {"gpt-5x", std::nullopt}, {"o1", "low"},
      {"o3-mini", "low"},        {"o0", std::nullopt},    {"omni", std::nullopt},   {"gpt-4o-mini", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(openAIReasoning(c.model), c.effort) << c.model;
}

// Three things must agree before the hint appears: the message's Cache flag, the caching argument
// and a model name that takes the hint. The name is matched without case and without needing a
// vendor prefix, as "Claude-Sonnet" shows. A hinted text turns from a plain string into a
// one-element part list, because the hint sits on a part.
TEST(WireMessages, CacheHintOnlyForExplicitModelsWithCachingOn) {
  std::vector<Msg> messages = {Msg{"system", "rules", true}, Msg{"user", "hello", false}};
  struct Case {
    const char* model;
    bool caching;
    bool hinted;
  } cases[] = {
      {"anthropic/claude-3.5", true, true},   {"Claude-Sonnet", true, true},  {"google/gemini-2.5", true, true},
      {"anthropic/claude-3.5", false, false}, {"openai/gpt-4o", true, false},
  };
  for (const auto& c : cases) {
    Json wire = wireMessages(messages, c.model, c.caching);
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[1], (Json{{"role", "user"}, {"content", "hello"}})) << c.model;
    if (c.hinted) {
      EXPECT_EQ(
          wire[0],
          (Json{{"role", "system"},
                {"content",
                 Json::array({{{"type", "text"}, {"text", "rules"}, {"cache_control", {{"type", "ephemeral"}}}}})}}))
          << c.model;
    } else {
      EXPECT_EQ(wire[0], (Json{{"role", "system"}, {"content", "rules"}})) << c.model;
    }
  }
}

TEST(WireMessages, PartListsPassUnchangedAndCacheFlagIsNeverSent) {
  Part image{.Type = "image_url",
             .Text = "",
             .ImageURL = ImageURL{"data:image/jpeg;base64,AAAA"},
             .InputAudio = {},
             .CacheControl = {}};
  std::vector<Msg> messages = {Msg{"user", std::vector<Part>{Part{.Type = "text", .Text = "look"}, image}, true}};
  Json wire = wireMessages(messages, "anthropic/claude", true);
  // Comparing the dumped text also pins the key order and shows that empty optional fields are
  // left out instead of being sent as null.
  EXPECT_EQ(
      wire.dump(),
      R"([{"role":"user","content":[{"type":"text","text":"look"},{"type":"image_url","image_url":{"url":"data:image/jpeg;base64,AAAA"}}]}])");
}

// Every part turns into one line in its original order, so the part list collapses into a single
// plain text. Sizes are whole kilobytes rounded down: 2000*3/4096 is about 1.46 and logs as 1 KB.
TEST(ForLog, MediaBecomeSizesAndTextStays) {
  Part image{.Type = "image_url", .ImageURL = ImageURL{std::string(4096, 'a')}};
  Part audio{.Type = "input_audio", .InputAudio = InputAudio{std::string(2000, 'b'), "wav"}};
  Part text{.Type = "text", .Text = "what is this?"};
  std::vector<Msg> messages = {Msg{"system", "plain", true}, Msg{"user", std::vector<Part>{image, audio, text}, false}};
  auto logged = forLog(messages);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].Content, Content("plain"));
  EXPECT_TRUE(logged[0].Cache);
  // 4096*3/4096 = 3 KB; 2000*3/4096 = 1 KB; trailing line feed trimmed.
  EXPECT_EQ(logged[1].Content, Content("[image: 3 KB]\n[audio: 1 KB]\nwhat is this?"));
  EXPECT_EQ(toJson(logged[1]).dump(), R"({"role":"user","content":"[image: 3 KB]\n[audio: 1 KB]\nwhat is this?"})");
}

// A block is cut without closing the gap, hence the two spaces in "Hi  and  bye"; just the ends
// are trimmed. An unclosed block drops everything after its opening tag, while a lone closing tag
// is ordinary text.
TEST(StripThinking, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"<think>hmm</think>Hello there", "Hello there"},
      {"  Hi <think>a</think> and <think>b</think> bye ", "Hi  and  bye"},
      {"Before <think>never closed", "Before"},
      {"<think>only thinking</think>", ""},
      {"</think> stray close", "</think> stray close"},
      {"no tags at all\n", "no tags at all"},
  };
  for (const auto& c : cases) EXPECT_EQ(stripThinking(c.in), c.out) << c.in;
}

TEST(MsgJson, RoundTripsTextAndParts) {
  Json j = Json::parse(
      R"([{"role":"user","content":"hi"},{"role":"user","content":[{"type":"input_audio","input_audio":{"data":"QUJD","format":"wav"}}],"cache":true}])");
  std::vector<Msg> messages;
  ASSERT_TRUE(decodeInto(j, messages));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Content, Content("hi"));
  ASSERT_NE(messages[1].Content.parts(), nullptr);
  EXPECT_EQ(messages[1].Content.parts()->at(0).InputAudio->Format, "wav");
  EXPECT_TRUE(messages[1].Cache);
  // Equality holds only if a false Cache is omitted on output, since the first message came in
  // without that key.
  EXPECT_EQ(toJson(messages), j);
}

}  // namespace
}  // namespace corvane::ai
