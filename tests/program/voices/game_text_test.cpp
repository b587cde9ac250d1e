// The words of the game's lines: the cleaning of a transcript, the repeat rule, the three slots in 12 s,
// the pending lines and their placeholders, and the status texts.
#include "program/voices/game_text.h"

#include <gtest/gtest.h>

#include "program/base/log.h"
#include "program/config/config.h"
#include "tests/program/voices/voices_fixture.h"

namespace corvane::voices::test {
namespace {

using namespace std::chrono_literals;

// Checks the functions that take a game line from transcript to text or to a logged placeholder. A
// transcript is cleaned and compared with recently accepted sentences, slots limit how many lines
// go out in a time window, and a line waits as pending until it is replaced, grows too old or is
// reported unheard. The tests move time with advance() instead of waiting, so the edges of each
// window are checked to the second. State builds up from call to call within a test, so the order
// of the calls is part of what is checked.
class GameText : public VoicesTest {};

TEST_F(GameText, TranscriptsAreCleanedOrRejected) {
  struct Case {
    std::string in, want;
    bool accepted;
  } cases[] = {
      {"Hey, [laughs] what's up?", "Hey, what's up?", true},
      {"(radio chatter) Hey", "", false},
      {"♪ la la ♪", "", false},
      {"[Instrumental] get out", "", false},
      {"(MUSIC PLAYING)", "", false},
      {"[beatbox] yo", "yo", true},  // "beatbox" is not the whole word "beat"
      {"  Get   out\tof my   way!  ", "Get out of my way!", true},
      {"(coughs) ...", "", false},
      {"[sighs] A.", "", false},
      {"{grunts} Move it", "Move it", true},
      {"Hmm (unfinished", "Hmm (unfinished", true},
  };
  // The cases share one repeat memory and the clock stands still, so a new case whose cleaned text
  // equals an earlier long accepted one would be refused as a repeat, whatever its brackets.
  for (const auto& c : cases) {
    auto [text, accepted] = cleanVanillaText("P1", c.in);
    EXPECT_EQ(accepted, c.accepted) << c.in;
    if (c.accepted) {
      EXPECT_EQ(text, c.want) << c.in;
    }
  }
}

TEST_F(GameText, ALongSentenceIsWrittenDownOnceIn120Seconds) {
  EXPECT_TRUE(cleanVanillaText("P1", "Get out of my way!").second);
  // Case and the closing mark are not part of the key and neither is the speaker: both sentences
  // give "get out of my way", 17 bytes, long enough for the repeat rule.
  EXPECT_FALSE(cleanVanillaText("P2", "get out of my way").second);  // another person, another case
  EXPECT_TRUE(cleanVanillaText("P1", "Hi.").second);
  EXPECT_TRUE(cleanVanillaText("P1", "Hi.").second);        // its key has 2 bytes
  EXPECT_TRUE(cleanVanillaText("P1", "Nice car.").second);  // 8 bytes
  EXPECT_TRUE(cleanVanillaText("P1", "Nice car.").second);
  advance(119s);
  EXPECT_FALSE(cleanVanillaText("P1", "Get out of my way!").second);
  advance(121s);
  // The clock is now 240 s past the accepted line and 121 s past the last refused repeat, so this
  // holds whether or not a refusal restarts the 120 s.
  EXPECT_TRUE(cleanVanillaText("P1", "Get out of my way!").second);
}

TEST_F(GameText, ThreeSlotsIn12Seconds) {
  EXPECT_TRUE(sttSlot());
  advance(5s);
  EXPECT_TRUE(sttSlot());
  EXPECT_TRUE(sttSlot());
  EXPECT_FALSE(sttSlot());
  advance(7s);  // the first slot was taken 12 s ago
  // The window now holds the two slots taken at 5 s. The call refused at 5 s took none, or this
  // one would be the fourth and fail too.
  EXPECT_TRUE(sttSlot());
  // Slots from 5 s, 5 s and 12 s fill the window again.
  EXPECT_FALSE(sttSlot());
}

TEST_F(GameText, APendingLineIsReplacedAndOldOnesAreGivenUp) {
  SessionCapture session;
  auto line = [&](std::string speaker, std::string ctx) {
    return dialogue::VanillaPending{speaker, "(greets)", ctx, false, timeNow()};
  };
  addVanillaPending(line("P1", "GENERIC_HI"));
  // A person has one pending line at most: this one takes the place of GENERIC_HI, which is logged
  // as a placeholder and not silently lost.
  addVanillaPending(line("P1", "GENERIC_BYE"));
  ASSERT_EQ(vanillaPendingCount(), 1u);
  advance(10s);
  addVanillaPending(line("P2", "CHAT_STATE"));
  advance(11s);
  flushVanillaPending();  // P1's line is 21 s old
  EXPECT_EQ(vanillaPendingCount(), 1u);
  // Gives up P2's line, which at 11 s was too young for the flush above.
  vanillaUnheard("P2");
  EXPECT_EQ(vanillaPendingCount(), 0u);
  std::vector<std::string> placeholders;
  for (const auto& l : session.of("log"))
    if (l.find("game line not written down") != std::string::npos) placeholders.push_back(l);
  // One placeholder for each way a line is given up, in that order: replaced, too old, unheard.
  ASSERT_EQ(placeholders.size(), 3u);
  EXPECT_NE(placeholders[0].find("[GENERIC_HI]"), std::string::npos) << placeholders[0];
  EXPECT_NE(placeholders[1].find("[GENERIC_BYE]"), std::string::npos) << placeholders[1];
  EXPECT_NE(placeholders[2].find("[CHAT_STATE]"), std::string::npos) << placeholders[2];
}

TEST_F(GameText, TheStatusSaysWhyLinesAreNotWrittenDown) {
  struct Case {
    std::function<void(Config&)> change;
    std::string want;
  } cases[] = {
      {[](Config& c) { c.TranscribeVanilla = false; }, "off (Settings → Game audio → Write down what game lines say)"},
      {[](Config& c) { c.LogVanillaSpeech = false; }, "off (Log the game's own NPC lines is off)"},
      {[](Config& c) { c.STTProvider = ""; }, "no speech-to-text provider (Voice input page / Whisper page)"},
      {[](Config& c) { c.STTProvider = "whisper_local"; }, "local Whisper isn't running (Whisper page)"},
      {[](Config& c) { c.STTProvider = "nobody"; }, "the speech-to-text provider has no API key"},
      {[](Config& c) {
         // An entry that exists but lacks its required key gets the same text as the ID "nobody"
         // above.
         Provider p;
         p.ID = "keyless";
         p.NeedKey = true;
         c.Providers.push_back(p);
         c.STTProvider = "keyless";
       },
       "the speech-to-text provider has no API key"},
      {[](Config& c) { c.STTProvider = "elevenlabs"; },
       "game audio capture isn't running (it needs Windows 10 2004+; see the log)"},
  };
  // Each case starts from this copy; otherwise TranscribeVanilla = false from the first case would
  // still be set in the later ones and hide their reasons.
  const Config before = *C();
  for (const auto& c : cases) {
    updateConfig([&](Config& config) {
      config = before;
      c.change(config);
    });
    EXPECT_EQ(vanillaTextStatus(), c.want);
  }
}

TEST_F(GameText, TheNoticeComesOnceAndNotWhileTranscriptionIsOff) {
  updateConfig([](Config& c) { c.TranscribeVanilla = false; });
  addVanillaPending({"P1", "(greets)", "GENERIC_HI", false, timeNow()});
  EXPECT_TRUE(feedOf("system").empty());
  // The line added while transcription was off must not have used up the single notice, or the
  // feed would still be empty at the end.
  updateConfig([](Config& c) {
    c.TranscribeVanilla = true;
    c.STTProvider = "whisper_local";
  });
  addVanillaPending({"P1", "(greets)", "GENERIC_HI", false, timeNow()});
  // Another person, so that the notice is shown to come once altogether and not once per speaker.
  addVanillaPending({"P2", "(greets)", "GENERIC_HI", false, timeNow()});
  EXPECT_EQ(feedOf("system"),
            std::vector<std::string>{"Game lines aren't written down: local Whisper isn't running (Whisper page)"});
}

}  // namespace
}  // namespace corvane::voices::test
