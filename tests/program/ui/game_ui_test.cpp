// The game UI bridge through the real link: what a notice or a question becomes on the pipe, how its
// answer comes back, the repeat rules on the injected clock, and the fallbacks to the native help
// message and the HUD's feed when the bridge is down.
#include <filesystem>
#include <fstream>

#include "program/actions/ui_port.h"
#include "program/base/port.h"
#include "program/memory/relations.h"
#include "program/npcs/persistent.h"
#include "program/ui/notices.h"
#include "program/ui/state.h"
#include "program/ui/subtitles.h"
#include "tests/program/ui/game_ui_fixture.h"

namespace corvane::ui::test {
namespace {

namespace fs = std::filesystem;

// Made persistent, a person who gave the player their number is a card with their picture naming the
// phone key; one the player has no number of is not.
TEST_F(GameUiTest, ANewCharacterWhoGaveTheirNumberIsACardNamingThePhoneKey) {
  bridge(true);
  const std::string gave = entity(41), other = entity(42);
  // Both people stand near the player and are treated alike below, except that only the first
  // becomes a contact.
  scene({{.id = gave, .x = 2}, {.id = other, .x = 3}});
  named(gave, "Dana", "Reyes");
  named(other, "Omar", "Pike");
  (void)sent();
  memory::setContact(gave);
  ASSERT_TRUE(npcs::persistNPC(gave, "gave Jason their number"));
  ASSERT_TRUE(npcs::persistNPC(other, "a test"));
  const std::string text = "Shared their number. Text them from Corvane Messages (F2).";
  std::vector<std::string> cards;
  // Each pass moves the matching lines into cards, because sentOf empties the queue. It stops only
  // when a card has come and the background is idle, so a card for the second person would have
  // been queued by then.
  ASSERT_TRUE(waitUntil(
      [&] {
        for (auto& line : sentOf("UI"))
          if (line.find(text) != std::string::npos) cards.push_back(line);
        return !cards.empty() && corvane::test::backgroundIdle(Program::current());
      },
      30s));
  // Picks up lines sent between the last pass and the end of the wait.
  for (auto& line : sentOf("UI"))
    if (line.find(text) != std::string::npos) cards.push_back(line);
  ASSERT_EQ(cards.size(), 1u);
  auto w = words(cards[0]);
  ASSERT_GE(w.size(), 7u) << cards[0];
  EXPECT_EQ(w[1], "card");
  // The name is looked up through the key the person has now, after being made persistent.
  EXPECT_EQ(w[2], npcs::npcName(npcs::npcKeyFor(gave)));
  EXPECT_EQ(w[3], text);
  EXPECT_NE(w[6].find("corvane_pics/"), std::string::npos) << "their picture: " << cards[0];
}

TEST_F(GameUiTest, AChoiceLeavesAsOneEightWordLineAndItsAnswerReachesTheCallbackOnce) {
  bridge(true);
  Answers answers;
  // The first four options are taken before blank ones are dropped: "Yes", "", "No" and "Maybe"
  // leave three, and "Never" is not moved up into the gap.
  uiChoice("Ride|now", "Want\ta lift?", {"Yes", "", "No", "Maybe", "Never"}, answers.fn(), 4.5);
  auto lines = sentOf("UI");
  ASSERT_EQ(lines.size(), 1u);
  // The words are UI, kind, title, text, seconds, options, picture, and last the request id or a
  // tag. Splitting keeps empty words, so the missing picture still holds its place.
  auto w = words(lines[0]);
  ASSERT_EQ(w.size(), 8u) << lines[0];
  EXPECT_EQ(w[1], "choice");
  EXPECT_EQ(w[2], "Ride now") << "a bar becomes a blank";
  EXPECT_EQ(w[3], "Want a lift?") << "a tab becomes a blank";
  EXPECT_EQ(w[4], "4.5");
  EXPECT_EQ(w[5], "Yes|No|Maybe") << "the first four, the empty one left out";
  EXPECT_EQ(w[6], "");
  ASSERT_TRUE(w[7].starts_with("r")) << w[7];

  // Both answers carry the same id; the first uses it up, so the callback may see only the 2.
  answer(w[7], 2);
  answer(w[7], 3);
  // A second question answered after the first two answers shows the pipe has carried them all.
  Answers later;
  uiChoice("Again", "Still here?", {"Yes"}, later.fn(), 6);
  auto next = words(sentOf("UI").at(0));
  EXPECT_NE(next[7], w[7]) << "every question gets an id of its own";
  answer(next[7], 1);
  ASSERT_TRUE(waitUntil([&] { return later.all().size() == 1; }));
  // Each callback is waited for by itself, so the test does not depend on which of the two runs
  // first. The idle wait after it gives a wrong second call time to arrive.
  ASSERT_TRUE(waitUntil([&] { return !answers.all().empty(); }));
  Program::current().background().waitIdle(10s);
  EXPECT_EQ(answers.all(), std::vector<int>{2}) << "the second answer for the same id does nothing";
}

TEST_F(GameUiTest, AQuestionNobodyAnswersGetsZeroFifteenSecondsAfterItsOwnTime) {
  bridge(true);
  Answers answers;
  uiChoice("Ride", "Want a lift?", {"Yes", "No"}, answers.fn(), 4.5);
  std::string req = words(sentOf("UI").at(0))[7];
  // 15 + 4.5 is 19.5, cut to whole seconds. Waiting until the task sleeps before moving the clock
  // makes sure it sees the whole step.
  ASSERT_TRUE(expiryDueIn(19s)) << "the expiry waits 15 + 4.5, cut to 19 s";
  // One second short of the limit: the task must be asleep again with 1 s left and no answer
  // given. The next step lands exactly on 19 s.
  later(18s);
  ASSERT_TRUE(expiryDueIn(1s));
  EXPECT_TRUE(answers.all().empty());
  later(1s);
  ASSERT_TRUE(waitUntil([&] { return answers.all() == std::vector<int>{0}; }));
  answer(req, 1);  // too late: the id is gone
  Answers later;
  // A second question serves as a marker: once its answer is back, the late one sent before it has
  // been through the pipe too.
  uiChoice("Next", "Other?", {"A"}, later.fn(), 1);
  answer(words(sentOf("UI").at(0))[7], 1);
  ASSERT_TRUE(waitUntil([&] { return later.all().size() == 1; }));
  Program::current().background().waitIdle(10s);
  EXPECT_EQ(answers.all(), std::vector<int>{0});
}

TEST_F(GameUiTest, WithoutTheBridgeANoticeBecomesANativeHelpLineOrElseACardInTheNextFrame) {
  struct Case {
    std::string title, text;
    double seconds;
    std::string line;  // the NHUD line
  };
  // The title goes in front of the text with a colon, except that "Corvane" is left out and an
  // empty text leaves the title alone. Seconds are cut to a whole number, 6.9 to 6, and 0 becomes
  // 5.
  const Case cases[] = {
      {"Corvane", "Saved.", 6, "NHUD\thelp\t6\tSaved."},
      {"Ride", "On my way.", 6, "NHUD\thelp\t6\tRide: On my way."},
      {"Hello", "", 6, "NHUD\thelp\t6\tHello"},
      {"Zero", "lasts five", 0, "NHUD\thelp\t5\tZero: lasts five"},
      {"Frac", "cut down", 6.9, "NHUD\thelp\t6\tFrac: cut down"},
  };
  // The UI bridge has not been reported ready in this test, so notices take the native path as
  // soon as that is on.
  nativeHud(true);
  for (const auto& c : cases) {
    gameUI("card", c.title, c.text, {}, c.seconds, "");
    EXPECT_EQ(sentOf("NHUD"), std::vector<std::string>{c.line}) << c.title;
  }
  // With both ways closed the notice goes to the HUD's own feed and its callback gets -1, although
  // a card is drawn.
  nativeHud(false);
  Answers answers;
  gameUI("card", "Pier", "The ride waits at the pier", {}, 6, uiIcon("pin"), answers.fn());
  EXPECT_TRUE(sentOf("NHUD").empty());
  std::string frame = render();
  EXPECT_NE(frame.find("\tPier\n"), std::string::npos) << frame;
  EXPECT_NE(frame.find("\tThe ride waits at the pier\n"), std::string::npos) << frame;
  EXPECT_NE(frame.find("icon_pin.png"), std::string::npos) << frame;
  EXPECT_NE(frame.find("card"), std::string::npos) << "the card's pill" << frame;
  ASSERT_TRUE(waitUntil([&] { return answers.all() == std::vector<int>{-1}; })) << "a notice not shown answers -1";

  // The card appeared at this clock's earlier time, so moving on by 7 s lands exactly on the end
  // of its life.
  later(7s);
  frame = render();
  EXPECT_EQ(frame.find("Pier"), std::string::npos) << "a card lives 7 s";
}

TEST_F(GameUiTest, AnSmsWithTheBridgeDownAndNoNativeHelpLandsInTheFeedWithAvatarAndGreenBadge) {
  nativeHud(false);
  // The key belongs to no known person, which is why the picture falls back to a silhouette.
  feedNotice("nobody:1", "Maria", "See you at the pier", "sms");
  std::string frame = render();
  EXPECT_NE(frame.find("avatar_m.png"), std::string::npos) << "nobody known: the male silhouette\n" << frame;
  EXPECT_NE(frame.find("badge_sms.png"), std::string::npos) << frame;
  EXPECT_NE(frame.find("\tSee you at the pier\n"), std::string::npos) << frame;
  EXPECT_TRUE(fs::exists(uiDir() / "badge_sms.png"));

  // Four cards keep the newest three.
  for (int i = 1; i <= 3; ++i) feedNoticeOverlayPic(fmt::format("Card {}", i), "text", "");
  // The message and three cards make four, so the oldest, the message, has to go.
  frame = render();
  EXPECT_EQ(frame.find("See you at the pier"), std::string::npos);
  EXPECT_NE(frame.find("Card 1"), std::string::npos);
  EXPECT_NE(frame.find("Card 3"), std::string::npos);
}

// The actions reach the game UI through their port: no notice time until a notice is shown, then the
// time it was shown; a feed notice of theirs lands in the HUD's feed.
TEST_F(GameUiTest, TheActionsPortAnswersFromTheGameUi) {
  auto& ui = portOf<actions::UiPort>();
  EXPECT_TRUE(ui->lastNoticeAt().isZero());
  nativeHud(false);
  // Sent through the port, not by calling the UI directly, so this shows that the actions' notices
  // reach the same feed.
  ui->feedNotice("nobody:2", "Maria", "Bucked You $1,200", "buck");
  const std::string frame = render();
  EXPECT_NE(frame.find("\tBucked You $1,200\n"), std::string::npos) << frame;
  bridge(true);
  gameUI("card", "Ride", "On the way", {}, 6, "");
  EXPECT_EQ(sentOf("UI").size(), 1u);
  // The injected clock has not moved since the notice, so the two times can be compared for
  // equality.
  EXPECT_EQ(ui->lastNoticeAt(), timeNow());
}

TEST_F(GameUiTest, TheRepeatRulesDropDuplicatesLookalikesAndRepeatedErrors) {
  bridge(true);
  struct Case {
    std::string name;
    std::string title1, text1;
    std::chrono::seconds gap;
    std::string title2, text2;
    bool secondShown;
  };
  // Gaps equal to a limit already count as over: the same notice after exactly 8 s and the same
  // error after exactly 600 s are shown again. The lookalikes have different titles, so it is the
  // text that decides: "still" added to four shared words is a repeat within 10 s. The two network
  // errors share hardly a word but count as one error, and 502 and 503 differ only in a number,
  // which is ignored.
  const Case cases[] = {
      {"the same notice within 8 s", "Ride", "Same words here", 7s, "Ride", "Same words here", false},
      {"the same notice after 8 s", "Ride", "Arrived", 8s, "Ride", "Arrived", true},
      {"a lookalike within 10 s", "A", "ride waiting at pier", 5s, "B", "ride still waiting at pier", false},
      {"a lookalike after 10 s", "A", "car parked by dock", 11s, "B", "car still parked by dock", true},
      {"one word is never alike", "A", "hello", 1s, "B", "hello", true},
      {"network errors share a key", "", "model call timed out", 60s, "", "connection refused by host", false},
      {"numbers leave the key", "", "model error 502 for role default", 300s, "", "model error 503 for role default",
       false},
      {"an error after 600 s", "", "voice engine failed hard", 600s, "", "voice engine failed hard", true},
  };
  for (const auto& c : cases) {
    gameUI("card", c.title1, c.text1, {}, 6, "");
    // Also empties the queue, so the count after the second notice is that notice alone.
    EXPECT_EQ(sentOf("UI").size(), 1u) << c.name << ": the first";
    later(c.gap);
    gameUI("card", c.title2, c.text2, {}, 6, "");
    EXPECT_EQ(sentOf("UI").size(), c.secondShown ? 1u : 0u) << c.name;
    // Longer than the longest limit of 600 s, so no case is held back by the one before it.
    later(601s);
  }
  // Questions are never held back.
  uiChoice("Q", "Same question", {"Yes"}, {}, 6);
  uiChoice("Q", "Same question", {"Yes"}, {}, 6);
  EXPECT_EQ(sentOf("UI").size(), 2u);
  // Nothing to show: no line and no time set.
  SystemTime before = lastNoticeAt();
  // The tab and the bar turn into blanks and the single four-byte character is dropped, so title
  // and text both end up empty.
  gameUI("card", "\t|  ", "\xF0\x9F\x98\x80", {}, 6, "");
  EXPECT_TRUE(sentOf("UI").empty());
  EXPECT_EQ(lastNoticeAt(), before);
}

TEST_F(GameUiTest, LongTextsAreCutAt250BytesOnACharacterBoundary) {
  bridge(true);
  std::string ascii(300, 'a');
  // The first accented letter fills bytes 246 and 247 counted from 0, so a cut after 247 bytes
  // would split it. Moving back leaves 246 letters and the dots, 249 bytes; the plain text reaches
  // the full 250.
  std::string accents = std::string(246, 'b') + "\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(50, 'c');
  uiToast(ascii);
  uiToast(accents);
  auto lines = sentOf("UI");
  ASSERT_EQ(lines.size(), 2u);
  auto a = words(lines[0]), b = words(lines[1]);
  EXPECT_EQ(a[1], "card") << "a toast is a card";
  EXPECT_FALSE(a[6].empty()) << "with the info icon";
  EXPECT_EQ(a[3], std::string(247, 'a') + "...");
  EXPECT_EQ(b[3], std::string(246, 'b') + "...") << "byte 247 inside the é: the cut moves back";
  EXPECT_LE(b[3].size(), 250u);
}

TEST_F(GameUiTest, PicturesAreCopiedIntoTheScriptsFolderOnlyAsPngOrJpegAndRenewedWhenTheirBytesDiffer) {
  bridge(true);
  fs::path pics = folder.path() / "pics";
  fs::create_directories(pics);
  // Replaces a file of the same name, which lets the test change a picture's bytes under an
  // unchanged path.
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(pics / name, std::ios::binary | std::ios::trunc) << bytes;
    return (pics / name).string();
  };
  // Returns the picture word of the line sent. Each call needs a text of its own, because the same
  // notice again within 8 s would be dropped and give "(nothing sent)".
  auto picWord = [&](const std::string& path, const std::string& text) {
    gameUI("card", "Pic", text, {}, 6, path);
    auto lines = sentOf("UI");
    return lines.empty() ? std::string("(nothing sent)") : words(lines[0])[6];
  };
  std::string png = write("my photo (1).png", "AAAA");
  // Blank and brackets each become an underscore: "my photo (1)" turns into "my_photo__1_".
  EXPECT_EQ(picWord(png, "one"), "corvane_pics/my_photo__1_.png");
  fs::path copy = uiScriptsDir() / "corvane_pics" / "my_photo__1_.png";
  EXPECT_EQ(corvane::test::readFile(copy), "AAAA");
  write("my photo (1).png", "BBBB");  // same size, other bytes
  // With the size unchanged, a comparison of sizes alone would have kept the old copy.
  EXPECT_EQ(picWord(png, "two"), "corvane_pics/my_photo__1_.png");
  EXPECT_EQ(corvane::test::readFile(copy), "BBBB");
  // The notice itself still goes out; only its picture word is empty.
  EXPECT_EQ(picWord(write("script.lua", "print(1)"), "three"), "") << "only pictures are copied";
  EXPECT_FALSE(fs::exists(uiScriptsDir() / "corvane_pics" / "script.lua"));
  EXPECT_EQ(picWord(write("big.jpg", std::string(5 * 1024 * 1024, 'x')), "four"), "") << "over 4 MiB";
  // The extension is recognised whatever its case, and the copy keeps the name's own spelling.
  EXPECT_EQ(picWord(write("shot.JPEG", "jpeg"), "five"), "corvane_pics/shot.JPEG");
}

TEST_F(GameUiTest, ATipReplacesItsTagAndABlankOneRemovesItOnlyWhileTheBridgeIsUp) {
  bridge(true);
  uiTip("status", "Listening...", 4);
  auto w = words(sentOf("UI").at(0));
  EXPECT_EQ(w[1], "card");
  // A tip puts its tag in the last word, where a question carries its request id.
  EXPECT_EQ(w[7], "tag:status");
  // One blank counts as no text, so the line becomes a cancel that names only the tag.
  uiTip("status", " ", 0);
  EXPECT_EQ(sentOf("UI"), std::vector<std::string>{"UI\tcancel\t\t\t0\t\t\ttag:status"});
  // With the bridge down a removal is not sent and does not fall back to another path.
  bridge(false);
  uiTip("status", "", 0);
  EXPECT_TRUE(sentOf("UI").empty());
}

TEST_F(GameUiTest, TheStatusTipDropsLeadingBulletsAndAnEmptyTextRemovesIt) {
  bridge(true);
  // The bullet and the blank after it are dropped from the front only; the rest of the text stays
  // as it is, and 30 goes out as its seconds.
  setStatus("\u25CF Listening\u2026 (release to send)", 30);
  auto w = words(sentOf("UI").at(0));
  EXPECT_EQ(w[3], "Listening\u2026 (release to send)");
  EXPECT_EQ(w[4], "30");
  EXPECT_EQ(w[7], "tag:status");
  // Nothing is left once bullets and blanks are gone, so this removes the tip, and the 15 seconds
  // are sent as 0.
  setStatus(" \u25CF \u25CF ", 15);
  EXPECT_EQ(sentOf("UI"), std::vector<std::string>{"UI\tcancel\t\t\t0\t\t\ttag:status"});
}

}  // namespace
}  // namespace corvane::ui::test
