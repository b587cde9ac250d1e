// Subtitles as the HUD draws them: how long they live, who replaces whom, where they are drawn (over a
// head or at the bottom), their labels and colours, and the paging of long overhead lines.
#include "program/ui/subtitles.h"

#include <gtest/gtest.h>

#include "program/base/port.h"
#include "program/dialogue/ui_port.h"
#include "program/speech/ui_port.h"
#include "tests/program/ui/ui_fixture.h"

namespace corvane::ui::test {
namespace {

// Checks the HUD's subtitles by putting them into the UI state, moving the manual clock and
// reading the frame text that render() makes. There a T line is writing at a fixed place on the
// screen and an A line hangs over a person, so the two helpers split a frame into bottom and
// overhead subtitles. Rendering is not passive: it drops expired subtitles, and it follows
// configuration changes made between two frames. A speaker has to be in the published snapshot,
// and on screen, for the line to go overhead.
class Subtitles : public UiTest {
 protected:
  // The texts of the frame's T lines that are not shadows, in order.
  std::vector<std::string> shownTexts() {
    std::vector<std::string> out;
    // 000000A8 is the shadow colour. A labelled subtitle still gives three entries, because its
    // label is drawn twice.
    for (const auto& line : frameLines("T\t"))
      if (line.find("\t000000A8\t") == std::string::npos) out.push_back(line.substr(line.rfind('\t') + 1));
    return out;
  }
  std::vector<std::string> anchored() {
    std::vector<std::string> out;
    for (const auto& line : frameLines("A\t")) out.push_back(line);
    return out;
  }
};

TEST_F(Subtitles, ALineLastsTwoAndAHalfSecondsAndSixtyMillisecondsACharacter) {
  // 2500 ms + 40 × 60 ms = 4900 ms, so the line shows at 4899 ms and is gone at 4900 ms exactly.
  showSubtitle("", "", std::string(40, 'x'), 0);
  testClock().advance(4899ms);
  EXPECT_EQ(shownTexts().size(), 1u);
  testClock().advance(1ms);
  EXPECT_TRUE(shownTexts().empty());
  EXPECT_TRUE(uiState().subtitles.empty()) << "the render dropped it";
}

TEST_F(Subtitles, SubtitleUntilOnlyExtendsTheNewest) {
  showSubtitle("", "", "short", 0);  // 2.8 s
  subtitleUntil(10s);
  // An earlier end is ignored: the line keeps the 10 s set just before.
  subtitleUntil(1s);
  testClock().advance(9999ms);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"short"}));
  testClock().advance(1ms);
  EXPECT_TRUE(shownTexts().empty());
}

TEST_F(Subtitles, AtMostThreeLiveAndASpeakersNewLineReplacesTheOld) {
  showSubtitle(entity(1), "", "one", 0);
  showSubtitle(entity(2), "", "two", 0);
  showSubtitle(entity(3), "", "three", 0);
  showSubtitle(entity(4), "", "four", 0);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"four", "three", "two"})) << "newest first";
  // "three" goes and "again" enters as the newest line, not in the old one's place.
  showSubtitle(entity(3), "", "again", 0);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"again", "four", "two"}));
  // Neither line has an id, so the cap of three does the work: "x" pushes out "two", then "y"
  // pushes out "four".
  showSubtitle("", "", "x", 0);
  showSubtitle("", "", "y", 0);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"y", "x", "again"})) << "lines without an id never replace";
}

TEST_F(Subtitles, TheSwitchesDecideWhoseLinesShow) {
  struct Case {
    bool subtitles;
    const char* mode;
    const char* who;
    bool shown;
  };
  // In overhead mode, Subtitles = false still lets the player's own line through and hides Bob's.
  // Mode "npc" hides the player's line instead, and "off" hides both.
  const Case cases[] = {
      {false, "overhead", "You", true}, {false, "overhead", "Bob", false}, {true, "npc", "You", false},
      {true, "npc", "Bob", true},       {true, "off", "You", false},       {true, "off", "Bob", false},
      {true, "bottom", "Bob", true},
  };
  for (const auto& c : cases) {
    updateConfig([&](Config& config) {
      config.Subtitles = c.subtitles;
      config.SubtitleMode = c.mode;
    });
    showSubtitle("", c.who, "line", 0);
    EXPECT_EQ(uiState().subtitles.size(), c.shown ? 1u : 0u) << c.subtitles << " " << c.mode << " " << c.who;
    // Lines without an id do not replace each other, so one left here would raise the next case's
    // count.
    uiState().subtitles.clear();
  }
}

TEST_F(Subtitles, ABottomSubtitleIsCentredWithItsLabelInTwoPieces) {
  showSubtitle("", "Bob", "hi", 0);
  auto lines = frameLines("T\t");
  // The five are the label's shadow, the label twice 0.0006 apart, the text's shadow and the text.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "T\t0.4781\t0.8596\t0.0220\t000000A8\t0\tBob:");
  EXPECT_EQ(lines[1], "T\t0.4769\t0.8580\t0.0220\t5DE0C9FF\t0\tBob:");
  EXPECT_EQ(lines[2], "T\t0.4775\t0.8580\t0.0220\t5DE0C9FF\t0\tBob:");
  EXPECT_EQ(lines[3], "T\t0.5110\t0.8596\t0.0220\t000000A8\t0\thi");
  EXPECT_EQ(lines[4], "T\t0.5099\t0.8580\t0.0220\tECEEF2FF\t0\thi");
}

TEST_F(Subtitles, LabelsAndColoursFollowTheDeliveryAndTheText) {
  struct Case {
    const char* who;
    const char* text;
    std::uint32_t colour;
    const char* delivery;
    const char* label;
    const char* labelColour;
    const char* textColour;
  };
  // Colour 0 means none was given: a whisper then turns the text grey, while 0x112233FF is kept.
  // Starred text and a shout change only the label's colour.
  const Case cases[] = {
      {"Bob", "hey", 0, "", "Bob:", "5DE0C9FF", "ECEEF2FF"},
      {"Bob", "*sighs*", 0, "", "Bob:", "F7B2D2FF", "ECEEF2FF"},
      {"Bob", "hey", 0, "shout", "Bob:", "FF8A1EFF", "ECEEF2FF"},
      {"You", "hey", 0, "", "You:", "F2C14EFF", "ECEEF2FF"},
      {"Bob", "hey", 0, "whisper", "Bob (whispering):", "5DE0C9FF", "B4B4B4FF"},
      {"Bob", "hey", 0x112233FF, "whisper", "Bob (whispering):", "5DE0C9FF", "112233FF"},
      {"Bob", "hey", 0xFFFFFFFF, "phone", "Bob (on the phone):", "5DE0C9FF", "F2F2F2FF"},
      {"Bob", "hey", 0, "self", "Bob (to themselves):", "5DE0C9FF", "ECEEF2FF"},
  };
  for (const auto& c : cases) {
    showSubtitleV("", c.who, c.text, c.colour, c.delivery);
    auto lines = frameLines("T\t");
    ASSERT_EQ(lines.size(), 5u) << c.label;
    EXPECT_TRUE(lines[1].ends_with(std::string(c.labelColour) + "\t0\t" + c.label)) << lines[1];
    EXPECT_NE(lines[4].find(std::string("\t") + c.textColour + "\t"), std::string::npos) << lines[4];
    uiState().subtitles.clear();
  }
  showSubtitleV("", "", "hush", 0, "whisper");
  // The grey is already in the stored subtitle, so it is chosen when the line is added and not
  // when it is drawn.
  EXPECT_EQ(uiState().subtitles.back().color, 0xB4B4B4FFu) << "grey also without a label";
}

TEST_F(Subtitles, ASpeakerOnScreenGetsOverheadLines) {
  publish({{entity(1), 5, 0, 0}});
  showSubtitle(entity(1), "Bob", "*waves and smiles* hi there", 0);
  auto lines = anchored();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "A\t" + entity(1) + "\t1.150\t-0.0273\t0.0210\tF2F2F2FF\t*waves and smiles* hi there");
  // The label is a smaller line of its own, without the colon, and its offset of -0.0478 against
  // -0.0273 lifts it above the text.
  EXPECT_EQ(lines[1], "A\t" + entity(1) + "\t1.150\t-0.0478\t0.0172\t5DE0C9FF\tBob");
  EXPECT_TRUE(shownTexts().empty()) << "no bottom subtitle as well";
}

TEST_F(Subtitles, OverheadHeightZeroMeansTheDefaultAndANegativeOneStays) {
  publish({{entity(1), 5, 0, 0}});
  updateConfig([](Config& c) { c.OverheadHeight = 0; });
  showSubtitle(entity(1), "", "hi", 0);
  EXPECT_NE(anchored().at(0).find("\t1.150\t"), std::string::npos);
  // The subtitle is still the same one: the height is read for each frame, so a change moves lines
  // already showing.
  updateConfig([](Config& c) { c.OverheadHeight = -0.5; });
  EXPECT_NE(anchored().at(0).find("\t-0.500\t"), std::string::npos);
}

TEST_F(Subtitles, ASevenLineOverheadSubtitleTurnsItsPages) {
  publish({{entity(1), 5, 0, 0}});
  std::string text;
  // Each word is 30 characters long and fills a line, so the seven make pages of three, three and
  // one.
  for (int i = 1; i <= 7; ++i) text += std::string(i == 1 ? "" : " ") + "w" + std::to_string(i) + std::string(28, 'x');
  showSubtitle(entity(1), "", text, 0);
  const Subtitle s = uiState().subtitles.back();
  auto texts = [&] {
    std::vector<std::string> out;
    // The ellipsis takes three bytes in UTF-8, so three bytes cut from the line with w4 hold the
    // ellipsis alone.
    for (const auto& line : anchored()) out.push_back(line.substr(line.rfind('\t') + 1, 3));
    return out;
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"w1x", "w2x", "w3x"}));
  EXPECT_TRUE(anchored()[2].ends_with("\u2026"));
  testClock().advance((s.until - s.start) / 2);
  EXPECT_EQ(texts(), (std::vector<std::string>{"\u2026", "w5x", "w6x"})) << "an ellipsis before w4";
  EXPECT_TRUE(anchored()[2].ends_with("\u2026"));
  // 1/2 + 1/3 = 5/6 of the subtitle's life, which falls on the last page.
  testClock().advance((s.until - s.start) / 3);
  auto last = anchored();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_TRUE(last[0].ends_with("\t\u2026w7" + std::string(28, 'x'))) << last[0];
}

TEST_F(Subtitles, WithOffscreenBottomOffANearSpeakerBehindTheCameraHasNoSubtitle) {
  updateConfig([](Config& c) { c.SubsOffscreenBottom = false; });
  Someone near{entity(1), 10, 0, 0};
  near.onScreen = false;
  Someone far{entity(2), 50, 0, 0};
  far.onScreen = false;
  publish({near, far});
  showSubtitle(entity(1), "Near", "behind you", 0);
  showSubtitle(entity(2), "Far", "over here", 0);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Far:", "Far:", "over here"}));
  updateConfig([](Config& c) { c.SubsOffscreenBottom = true; });
  // The near speaker's line was skipped in the drawing but stayed alive, so it comes back: two
  // subtitles of three entries each.
  EXPECT_EQ(shownTexts().size(), 6u);
}

TEST_F(Subtitles, BottomSubtitlesStackUpwardsFromTheMenuLine) {
  showSubtitle("", "", "older", 0);
  showSubtitle("", "", "newer", 0);
  auto lines = frameLines("T\t");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "T\t0.5000\t0.8580\t0.0220\tECEEF2FF\t1\tnewer");
  // One row up is 0.042 less: 0.8580 - 0.0420 = 0.8160. The odd indexes skip the shadows.
  EXPECT_EQ(lines[3], "T\t0.5000\t0.8160\t0.0220\tECEEF2FF\t1\tolder");
  uiState().menuOpen = true;
  // An open menu lifts the stack by 0.05, and the subtitles still come first among the T lines.
  EXPECT_EQ(frameLines("T\t")[1], "T\t0.5000\t0.8080\t0.0220\tECEEF2FF\t1\tnewer");
  uiState().menuOpen = false;
}

TEST_F(Subtitles, TheSpeechPlayersPointsReachTheHud) {
  portOf<speech::UiPort>()->showSubtitle(entity(9), "Ann", "**hello**  there", 0, "shout");
  ASSERT_EQ(uiState().subtitles.size(), 1u);
  // The text is tidied on the way in: double stars and double blanks become single.
  EXPECT_EQ(uiState().subtitles[0].text, "*hello* there");
  EXPECT_EQ(uiState().subtitles[0].vol, "shout");
  portOf<dialogue::UiPort>()->playerSubtitle("Jason", "hi");
  // The list is kept oldest first, the reverse of the drawing order, so back() is the newest.
  EXPECT_EQ(uiState().subtitles.back().who, "Jason");
}

}  // namespace
}  // namespace corvane::ui::test
