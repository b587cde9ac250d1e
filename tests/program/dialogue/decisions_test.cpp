// Reading a decision out of a model's answer, the meta fallback, the mood after a line.
#include "tests/program/dialogue/model_fixture.h"

#include "program/dialogue/decisions.h"
#include "program/npcs/npcstore.h"

namespace corvane::dialogue::test {
namespace {

// "s1" is also the beginning of "s12", so a plain search for the shorter key finds it inside the
// longer one as well.
const std::map<std::string, std::string> kOptions = {{"s1", "a"}, {"s12", "b"}, {"s2", "c"}};

TEST(DecisionParse, ChatReplies) {
  struct Case {
    std::string reply, key;
    double confidence;
  } cases[] = {
      {R"({"choice": "s2", "confidence": 0.9})", "s2", 0.9},
      {"I'd say s2 here.", "s2", 0},
      {"Either s1 or s12.", "s12", 0},                              // the longer key
      {R"(Sure: {"choice": "S2", "confidence": 0.5})", "s2", 0.5},  // case differs: found in the reply
      {"nobody", "", 0},
  };
  for (const auto& c : cases) {
    // Starts at -1, a value no case expects, so a confidence of 0 shows that the call wrote it
    // even when no key was found.
    double confidence = -1;
    EXPECT_EQ(choiceOfReply(c.reply, kOptions, confidence), c.key) << c.reply;
    EXPECT_EQ(confidence, c.confidence) << c.reply;
  }
}

TEST(DecisionParse, MetaReplies) {
  // The answer is the key as the map spells it: "Happy" in quotes gives "happy". A key inside a
  // sentence counts too, and a reply without one gives an empty string.
  const std::map<std::string, std::string> moods = {{"angry", ""}, {"happy", ""}};
  struct Case {
    std::string reply, key;
  } cases[] = {{"`angry`.", "angry"}, {"  \"Happy\" ", "happy"}, {"I think they're angry now", "angry"}, {"meh", ""}};
  for (const auto& c : cases) EXPECT_EQ(choiceOfMeta(c.reply, moods), c.key) << c.reply;
}

class Decisions : public ModelDialogueTest {};

// The refusal must come before any request goes out, hence the count of zero at the end. The same
// setting succeeds in the next test, once a meta role exists.
TEST_F(Decisions, WithoutAModelNothingIsAsked) {
  updateConfig([](Config& c) { c.UseDecisions = false; });
  DecisionAsk ask;
  ask.kind = "target";
  ask.options = kOptions;
  auto got = decideOrMeta(ask);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "no decision model");
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(Decisions, TheChatDeciderAndTheMetaFallback) {
  useDecisions();
  // The reply is no JSON, so the key has to be found in its text, and "s12" must not be read as
  // "s1".
  server.addRule({{"api", "chat"}, {"match", "Reply with JSON only"}, {"reply", "s12 fits best"}});
  DecisionAsk ask;
  ask.kind = "target";
  ask.options = kOptions;
  ask.instructions = "Who?";
  ask.label = "test pick";
  auto got = decideOrMeta(ask);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, "s12");

  // Turning decisions off and giving the meta role a model sends the same ask down the other path.
  // Its prompt has different wording, so the first rule, still in place, does not answer it.
  updateConfig([](Config& c) {
    c.UseDecisions = false;
    c.Roles["meta"] = c.Roles["default"];
  });
  server.addRule({{"api", "chat"}, {"match", "Reply with exactly one option key"}, {"reply", "`s1`."}});
  got = decideOrMeta(ask);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, "s1");
}

// The last argument is the tone. The two calls build on each other: the second must leave the
// "happy" that the first one stored.
TEST_F(Decisions, TheToneStandsInForTheMoodWithoutADecisionModel) {
  std::string id = entity(9);
  publish({{.id = id, .x = 2}});
  updateMood(id, "Rosa", "Great!", "happy");
  EXPECT_EQ(npcs::npcSnapshot(id).Mood, "happy");
  updateMood(id, "Rosa", "Hm.", "curious");  // not a mood: unchanged
  EXPECT_EQ(npcs::npcSnapshot(id).Mood, "happy");
}

}  // namespace
}  // namespace corvane::dialogue::test
