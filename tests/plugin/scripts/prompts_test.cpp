// The interaction prompts and the list-menu keys in a running simulated game, on the injected clock:
// what the game is asked to show and what the plug-in reports when the player uses, taps or types.
#include <gtest/gtest.h>

#include "tests/plugin/scripts/ui_session.h"

namespace corvane::test {
namespace {

// Steps the game by single milliseconds, so that a test can stand on either side of a limit such
// as 450 ms. command() waits until its line has arrived and runs one more frame; count() waits the
// same way before it reads. Waiting moves the clock too, which is why the tests measure from a
// noted time instead of adding up their steps.
struct PromptSession : UiSession {
  int barriers = 0;
  PromptSession() { waitReady(); }

  const link::EntityId& person(std::size_t i) { return host->world().people[i].id; }
  // Frames of 1 ms for ms of the clock.
  void advance(std::uint64_t ms) {
    host->setFrameMs(1);
    host->runFrames(static_cast<int>(ms));
  }
  // Every line the plug-in has sent so far has arrived: a query's reply comes after them. The frames
  // go on at 1 ms, since a game timer that stands still is a paused game.
  void settle() {
    // A new number for each call, so that an earlier reply can't end this wait. The search
    // includes the quotes, which keeps "b1" from matching "b10".
    std::string request = "b" + std::to_string(++barriers);
    send("EXISTS\t" + request + "\t" + idText(person(0)));
    ASSERT_TRUE(until(
        [&] {
          for (const auto& line : server.linesOfType("exists"))
            if (line.find("\"" + request + "\"") != std::string::npos) return true;
          return false;
        },
        1));
  }
  // Runs the command through the next frame.
  void command(const std::string& line) {
    send(line);
    settle();
    advance(1);
  }
  std::size_t count(const std::string& type) {
    settle();
    return server.linesOfType(type).size();
  }
  // Takes ms + 1 on the clock: the extra frame is the one that sees the release.
  void hold(std::uint16_t key, std::uint64_t ms) {
    host->keyDown(key);
    advance(ms);
    host->keyUp(key);
    advance(1);
  }
  // Ids count up from 1, so this is the number made so far, those taken down included.
  std::uint32_t promptsMade() { return host->world().nextPrompt - 1; }
};

TEST(Prompts, TheSamePersonAndTextAreMadeOnceAnotherTextAgain) {
  PromptSession s;
  s.command("PROMPT\t" + idText(s.person(0)) + "\tTalk to Ann");
  s.command("PROMPT\t" + idText(s.person(0)) + "\tTalk to Ann");
  ASSERT_EQ(s.host->world().prompts.size(), 1u);
  EXPECT_EQ(s.promptsMade(), 1u);
  EXPECT_EQ(s.host->world().prompts[0].text, "Talk to Ann");
  EXPECT_TRUE(s.host->world().prompts[0].active);
  s.command("PROMPT\t" + idText(s.person(0)) + "\tAsk Ann");
  // One prompt is left but two were made: the new text replaces the old prompt.
  ASSERT_EQ(s.host->world().prompts.size(), 1u);
  EXPECT_EQ(s.promptsMade(), 2u);
  EXPECT_EQ(s.host->world().prompts[0].text, "Ask Ann");
  s.command("PROMPT\t" + idText(s.person(0)) + "\t");
  EXPECT_TRUE(s.host->world().prompts.empty()) << "an empty text takes it down";
}

TEST(Prompts, EPressedForSomethingElseYieldsAfter451MsAndSuppressesPromptsFor20s) {
  PromptSession s;
  s.command("PROMPT\t" + idText(s.person(0)) + "\tTalk");
  std::uint64_t pressed = simhost::SimHost::now();
  s.hold('E', 50);  // the press need not be held
  // hold() has used 51 ms, so this runs the other 400. The next frame is the first to see the
  // clock at 451.
  s.advance(pressed + 451 - simhost::SimHost::now());
  EXPECT_EQ(s.host->world().prompts.size(), 1u) << "not within 450 ms";
  s.advance(1);
  EXPECT_TRUE(s.host->world().prompts.empty()) << "taken down at 451 ms";
  // A frame sees the time before it moves the clock on, so the yield happened at now - 1.
  std::uint64_t yielded = simhost::SimHost::now() - 1;
  EXPECT_EQ(s.count("prompt_yield"), 1u);
  EXPECT_EQ(s.python("prompt_yield"), std::vector<std::string>{R"({"t": "prompt_yield"})"});
  s.command("PROMPT\t" + idText(s.person(0)) + "\tTalk");
  EXPECT_TRUE(s.host->world().prompts.empty()) << "suppressed";
  // Counted from the yield, because the command just refused has used up some of the 20 s.
  s.advance(yielded + 20'000 - simhost::SimHost::now());
  s.command("PROMPT\t" + idText(s.person(0)) + "\tTalk");
  EXPECT_EQ(s.host->world().prompts.size(), 1u) << "at 20 s it shows";
}

TEST(Prompts, NoYieldWithinASecondOfASecondPromptsUse) {
  PromptSession s;
  s.command("PROMPT\t" + idText(s.person(0)) + "\tTalk");
  // The text has 85 characters and the report carries the first 63: "Give " and 58 of the 80 x.
  s.command("PROMPT2\t" + idText(s.person(1)) + "\tGive " + std::string(80, 'x'));
  ASSERT_TRUE(s.host->world().usePrompt(s.person(1)));
  s.advance(1);
  s.settle();
  EXPECT_EQ(s.python("prompt2"), std::vector<std::string>{"{\"t\": \"prompt2\", \"id\": \"" + idText(s.person(1)) +
                                                          "\", \"text\": \"Give " + std::string(58, 'x') + "\"}"});
  EXPECT_EQ(s.host->world().prompts.size(), 2u) << "made again";
  s.advance(500);
  s.hold('E', 30);
  // Well past the 451 ms after which a press would otherwise yield.
  s.advance(600);
  EXPECT_EQ(s.count("prompt_yield"), 0u);
  EXPECT_EQ(s.host->world().prompts.size(), 2u);
}

TEST(Prompts, AUseWhileAKeyIsHeldIsReportedOnAReleaseWithin450Ms) {
  struct Case {
    std::uint16_t key;
    std::uint64_t releaseAfter;
    std::size_t reports;
  };
  for (const Case c : {Case{'E', 450, 1}, Case{'E', 452, 0}, Case{'F', 300, 1}, Case{'F', 460, 0}}) {
    PromptSession s;
    s.command("PROMPT\t" + idText(s.person(0)) + "\tTalk");
    s.host->keyDown(c.key);
    s.advance(100);
    // The use comes 100 ms into the press, but its report waits for the key: released at 450 ms it
    // is sent, at 452 ms it is dropped.
    ASSERT_TRUE(s.host->world().usePrompt(s.person(0)));
    s.advance(c.releaseAfter - 100);
    s.host->keyUp(c.key);
    s.advance(1);
    EXPECT_EQ(s.count("prompt"), c.reports) << static_cast<char>(c.key) << " released after " << c.releaseAfter;
    s.advance(600);
    EXPECT_EQ(s.count("prompt_yield"), 0u) << "a used prompt is no yield";
  }
}

// Nothing calls usePrompt here: the tap of F alone has to make the report.
TEST(Prompts, AShortFTapBesideThePersonCountsAsAUse) {
  struct Case {
    const char* what;
    std::uint64_t tapMs;
    bool carNear;
    bool reportedJustBefore;
    std::size_t reports;
  };
  const Case cases[] = {
      {"a 350 ms tap", 350, false, false, 1},
      {"a 351 ms press", 351, false, false, 0},
      {"a car 5 m away", 100, true, false, 0},
      {"1000 ms after a report", 100, false, true, 1},
  };
  for (const Case& c : cases) {
    PromptSession s;
    if (c.carNear) s.host->world().addVehicle({105.0f, 200.0f, 30.0f});
    s.command("PROMPT\t" + idText(s.person(0)) + "\tTalk");
    if (c.reportedJustBefore) {
      s.hold('F', 100);
      std::uint64_t reported = simhost::SimHost::now() - 1;
      ASSERT_EQ(s.count("prompt"), 1u) << c.what;
      // Places the end of the second tap, which lasts 100 ms, exactly 1,000 ms after the first
      // report.
      s.advance(reported + 1'000 - 100 - simhost::SimHost::now());
    }
    s.hold('F', c.tapMs);
    // The count covers the whole session, so the 1 of the last case is the first tap's report: the
    // second tap adds none.
    EXPECT_EQ(s.count("prompt"), c.reports) << c.what;
  }
}

TEST(Prompts, UsesAreSwallowedWhileTypingAnd899MsAfter) {
  PromptSession s;
  s.command("PROMPT\t" + idText(s.person(0)) + "\tTalk");
  // The menu key opens typing capture for 1.5 s (no program here keeps it open).
  std::uint64_t typed = simhost::SimHost::now();
  s.host->keyDown(114);
  s.host->keyUp(114);
  s.advance(100);
  ASSERT_TRUE(s.host->world().usePrompt(s.person(0)));
  s.advance(1);
  EXPECT_FALSE(s.host->world().prompts.at(0).used) << "made again";
  std::uint64_t ended = typed + 1'500;
  s.advance(ended + 899 - simhost::SimHost::now());
  ASSERT_TRUE(s.host->world().usePrompt(s.person(0)));
  s.advance(1);  // the frame at 899 ms after the capture ended
  EXPECT_FALSE(s.host->world().prompts.at(0).used);
  EXPECT_EQ(s.count("prompt"), 0u) << "swallowed while typing and 899 ms after";
  s.advance(ended + 900 - simhost::SimHost::now());
  ASSERT_TRUE(s.host->world().usePrompt(s.person(0)));
  s.advance(1);
  EXPECT_EQ(s.count("prompt"), 1u);
  EXPECT_EQ(s.python("prompt"),
            std::vector<std::string>{"{\"t\": \"prompt\", \"id\": \"" + idText(s.person(0)) + "\"}"});
}

TEST(Prompts, ThePromptGoesWhenItsPersonDoes) {
  PromptSession s;
  s.command("PROMPT\t" + idText(s.person(2)) + "\tTalk");
  ASSERT_EQ(s.host->world().prompts.size(), 1u);
  // No command takes the prompt down: the plug-in has to notice by itself that the person is gone.
  s.host->world().people.erase(s.host->world().people.begin() + 2);
  s.advance(2);
  EXPECT_TRUE(s.host->world().prompts.empty());
}

TEST(Prompts, ListMenuKeysMoveTheHighlightAround) {
  PromptSession s;
  // The highlight starts at 0, the first of five entries: up wraps to 4, and down from there to 0.
  // Accept and back report it without moving it. The literal is split before "Four", whose F would
  // otherwise be read as part of the escape.
  s.command("LMENU\t0\tOne\x1fTwo\x1fThree\x1f"
            "Four\x1f"
            "Five");
  struct Case {
    std::uint32_t control;
    const char* line;
  };
  const Case cases[] = {
      {0x911cb09eu, R"({"t": "lkey", "k": "up", "hi": 4})"},
      {0x4403f97fu, R"({"t": "lkey", "k": "down", "hi": 0})"},
      {0x4403f97fu, R"({"t": "lkey", "k": "down", "hi": 1})"},
      {0x43dbf61fu, R"({"t": "lkey", "k": "accept", "hi": 1})"},
      {0x308588e6u, R"({"t": "lkey", "k": "back", "hi": 1})"},
  };
  std::vector<std::string> want;
  for (const Case& c : cases) {
    // Each press gets a frame of its own, so the lines come in the order of the presses.
    s.host->world().controlsPressed.push_back(c.control);
    s.advance(1);
    want.push_back(c.line);
  }
  s.settle();
  EXPECT_EQ(s.python("lkey"), want);
}

}  // namespace
}  // namespace corvane::test
