/*
 * Checks the passes that put spoken words into a speaker's dialect, one for a single line and one
 * for a whole scene. Both send the words to the model server and compare what comes back with the
 * original: a reply that is late, empty, too long or wrongly laid out is dropped and the original
 * words are spoken. The tests share one speaker, script the server's reply, call the pass, and
 * then look at the result, the session log or the prompt that was sent.
 */
#include "program/persona/dialect.h"

#include <atomic>
#include <future>
#include <thread>

#include "tests/program/persona/model_fixture.h"

namespace corvane::persona {
namespace {

using namespace std::chrono_literals;

class Dialect : public test::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    speaker.Key = "k";
    speaker.Name = "Rosa";
    speaker.Occupation = "cashier";
    speaker.Age = 30;
  }
  npcs::NPC speaker;
};

TEST_F(Dialect, AGoodRewriteIsTakenWithoutItsQuotesAndLogged) {
  // The rule matches on the speaker's name, so this reply arrives only if the request names her.
  // The curly quotes around it must be gone from the result.
  answer("Rosa", "\u201cOye, ten bucks, chico.\u201d");
  EXPECT_EQ(dialectPass("x", "It costs ten dollars.", "calm", speaker), "Oye, ten bucks, chico.");
  auto lines = sessionLines("dialect");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Rosa: \"It costs ten dollars.\" -> \"Oye, ten bucks, chico.\"");
  std::string prompt = promptOf(0);
  EXPECT_NE(prompt.find("It costs ten dollars."), std::string::npos);
}

TEST_F(Dialect, EmptyLinesAndRewritesOutOfBoundsKeepTheWordsAsWritten) {
  // A blank line comes back with its spaces untouched and costs no request.
  EXPECT_EQ(dialectPass("x", "   ", "", speaker), "   ");
  EXPECT_EQ(server.requestCount(), 0u);
  struct Case {
    std::string reply;
    bool taken;
  } cases[] = {{std::string(60, 'a'), true}, {std::string(61, 'a'), false}, {"\"\"", false}};
  for (const auto& c : cases) {
    server.setScript(Json::object());
    answer("", c.reply);
    std::string line = "0123456789";  // ten characters: at most 2 x 10 + 40 back
    EXPECT_EQ(dialectPass("x", line, "", speaker), c.taken ? c.reply : line) << c.reply.size();
  }
}

TEST_F(Dialect, ASlowTranslatorIsNotWaitedForMoreThanSixSeconds) {
  answer("Rosa", "late words", 3000);
  // Written by the speaking thread and read by this one, hence atomic.
  std::atomic<std::thread::id> waiter;
  auto spoken = std::async(std::launch::async, [&] {
    waiter = std::this_thread::get_id();
    return dialectPass("x", "On time.", "", speaker);
  });
  // The clock may move only once the speaking thread is parked on it. If it moved earlier, the
  // deadline could be counted from the later time and this one step wouldn't reach it.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return test::testClock().parked(waiter); }));
  test::testClock().advance(kDialectWait);
  EXPECT_EQ(spoken.get(), "On time.");
  EXPECT_TRUE(sessionLines("dialect").empty());
}

TEST_F(Dialect, ScenesAreTakenOnlyWithTheSameSpeakersInTheSameOrder) {
  npcs::NPC other = speaker;
  other.Name = "Lola";
  std::vector<SceneLine> lines = {
      {"A", "Hi.", "happy", "t1"}, {"B", "Hey.", "calm", "t2"}, {"A", "Bye.", "sad", ""}, {"B", "Later.", "", "t4"}};
  struct Case {
    std::string reply;
    bool taken;
  } cases[] = {{"A: Oye.\nB: Wah gwan.\nA: Ciao.\nB: Later, man.", true},
               {"A: Oye.\nB: Wah gwan.\nA: Ciao.", false},
               {"B: Oye.\nA: Wah gwan.\nA: Ciao.\nB: Later, man.", false}};
  for (const auto& c : cases) {
    server.setScript(Json::object());
    answer("", c.reply);
    auto got = dialectGM("a", "b", lines, speaker, other);
    ASSERT_EQ(got.size(), lines.size());
    EXPECT_EQ(got[0].Text, c.taken ? "Oye." : "Hi.") << c.reply;
    // Only the text may change: tone, thought and speaker stay the caller's, whether the rewrite
    // is taken or not.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(got[i].Tone, lines[i].Tone);
      EXPECT_EQ(got[i].Thought, lines[i].Thought);
      EXPECT_EQ(got[i].Speaker, lines[i].Speaker);
    }
  }
  EXPECT_NE(promptOf(0).find("A: Hi.\nB: Hey."), std::string::npos);
}

// Both rewrites are said in the interface language: the request carries its instruction, English none.
TEST_F(Dialect, RewritesAskForTheInterfaceLanguage) {
  npcs::NPC other = speaker;
  other.Name = "Lola";
  const std::string instruction = "(LANGUAGE: write everything that is said, texted, thought or narrated in Spanish";
  struct Case {
    std::string code;
    bool asked;
  } cases[] = {{"es", true}, {"en", false}};
  for (const auto& c : cases) {
    server.setScript(Json::object());
    // Clearing the requests makes numbers 0 and 1 belong to this case: first the single line, then
    // the scene.
    server.clearRequests();
    updateConfig([&](Config& config) { config.Language = c.code; });
    answer("", "A: Hola.");
    (void)dialectPass("x", "It costs ten dollars.", "", speaker);
    (void)dialectGM("a", "b", {{"A", "Hi.", "", ""}}, speaker, other);
    ASSERT_EQ(server.requestCount(), 2u) << c.code;
    for (std::size_t n = 0; n < 2; ++n)
      EXPECT_EQ(promptOf(n).find(instruction) != std::string::npos, c.asked) << c.code << " request " << n;
  }
}

}  // namespace
}  // namespace corvane::persona
