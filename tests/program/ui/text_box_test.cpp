// The text box: typing, the pick row and the option row through the keys, the line handed to the
// dialogue, the pick rows for a snapshot, and the text box as the frame draws it.
#include "program/ui/text_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include <fmt/ranges.h>

#include "program/base/background.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/player_lines.h"
#include "program/npcs/names.h"
#include "program/npcs/npcstore.h"
#include "tests/program/ui/ui_fixture.h"

namespace corvane::ui::test {
namespace {

// Drives the text box with virtual-key codes sent as the plug-in's key lines, then checks the UI
// state, the pick rows and the drawn frame. F3 opens the box for typing; Right or Down leads to
// picking who hears the line, from Auto through the group to the nearest people, and Down on a
// chosen target opens its options. Enter while typing closes the box at once, but the line reaches
// the dialogue in the background. Tests therefore wait for the line, or for the background to go
// idle before they state that nothing was said.
constexpr int kF3 = 114, kEnter = 13, kEsc = 27, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kBack = 8;

class TextBox : public UiTest {
 protected:
  std::vector<PickRow> rows() {
    std::lock_guard lock(uiState().mutex);
    // The snapshot pointer that currentWorld() returns lives until the call is over, so the raw
    // pointer stays valid while the rows are built.
    return buildPickRows(uiState(), currentWorld().get(), *C());
  }
  bool pickMode() {
    std::lock_guard lock(uiState().mutex);
    return uiState().pickMode;
  }
  bool optsOpen() {
    std::lock_guard lock(uiState().mutex);
    return uiState().optsOpen;
  }
};

TEST_F(TextBox, EnterSendsTheTypedLineAsTypedAndCloses) {
  press(kF3);
  type("hello");
  press(kEnter);
  EXPECT_FALSE(menuOpen());
  EXPECT_EQ(typed(), "");
  ASSERT_TRUE(waitUntil([] { return !dialogue::dialogueLog().empty(); }));
  auto line = dialogue::dialogueLog().back();
  EXPECT_EQ(line.Text, "hello");
  EXPECT_EQ(line.Source, "typed");
  EXPECT_EQ(line.SpeakerID, "player");
}

// The box closes and empties on Enter; a line the dialogue could not take is not lost without a word.
TEST_F(TextBox, ALineTheDialogueCannotTakeIsToldToThePlayer) {
  // The player's earlier lines fill every worker of their lane and its queue.
  std::promise<void> free;
  // Each blocked task holds its own copy of this future. If an assertion ends the test early,
  // destroying the promise also makes the future ready, so no worker stays blocked.
  std::shared_future<void> freed = free.get_future().share();
  auto& lane = program.lane(Lane::PlayerLines);
  auto earlier = [freed](std::stop_token) { freed.wait(); };
  const Lane lines = Lane::PlayerLines;
  for (int i = 0; i < kLaneShapes[static_cast<std::size_t>(lines)].workers; ++i)
    ASSERT_TRUE(lane.submit("earlier line", earlier));
  // The queue may be filled only once each worker holds a task. Otherwise a worker could still
  // take one from the full queue, and the freed place would accept the line typed below.
  ASSERT_TRUE(waitUntil([&] { return lane.running() == kLaneShapes[static_cast<std::size_t>(lines)].workers; }));
  // Submits until the lane refuses, which fills the queue whatever its length.
  while (lane.submit("earlier line", earlier)) {
  }
  press(kF3);
  type("hello");
  press(kEnter);
  EXPECT_FALSE(menuOpen());
  // This is the "kind|title|text" form in which the fixture records notices.
  const std::string told = "info|Corvane|" + std::string(dialogue::kLinesBusy);
  EXPECT_TRUE(waitUntil([&] {
    auto seen = notes.entries();
    return std::find(seen.begin(), seen.end(), told) != seen.end();
  })) << fmt::format("{}", fmt::join(notes.entries(), " | "));
  free.set_value();
  EXPECT_TRUE(waitUntil([] { return backgroundIdle(); }));
  // The log is read only after the lane has run dry, so the line was refused and not just late.
  EXPECT_TRUE(dialogue::dialogueLog().empty());
}

TEST_F(TextBox, EnterOnBlankTextClosesWithoutSayingAnything) {
  press(kF3);
  type("   ");
  press(kEnter);
  EXPECT_FALSE(menuOpen());
  EXPECT_TRUE(waitUntil([] { return backgroundIdle(); }));
  EXPECT_TRUE(dialogue::dialogueLog().empty());
  // Enter's time is noted even when there is nothing to say.
  EXPECT_GT(uiState().lastEnterAt.time_since_epoch().count(), 0);
}

TEST_F(TextBox, TheTwoHundredFortyFirstCharacterIsNotTaken) {
  press(kF3);
  type(std::string(241, 'a'));
  EXPECT_EQ(typed().size(), 240u);
  // One Backspace gives 239, so the 241st character was dropped and not kept out of sight.
  press(kBack);
  EXPECT_EQ(typed().size(), 239u);
}

TEST_F(TextBox, RightPicksTheGroupFirstThenTheNearestPerson) {
  publish({{entity(1), 8, 0, 0}, {entity(2), 3, 0, 0}});
  press(kF3);
  press(kRight);
  // Nobody follows yet, so there is no group, and the person at 3 m comes before the one at 8 m
  // although published second.
  EXPECT_EQ(target(), entity(2));
  EXPECT_TRUE(pickMode());
  Someone follower{entity(3), 12, 0, 0};
  follower.follower = true;
  publish({{entity(1), 8, 0, 0}, {entity(2), 3, 0, 0}, follower});
  // The first press closes the box and the second opens it again with the choice back on Auto;
  // from entity(2), Right would not have reached the group.
  press(kF3);
  press(kF3);
  press(kRight);
  EXPECT_EQ(target(), "group");
  press(kRight);
  EXPECT_EQ(target(), entity(2));
  press(kLeft);
  press(kLeft);
  EXPECT_EQ(target(), "");
  press(kLeft);
  EXPECT_EQ(target(), "") << "nothing left of Auto";
}

// The group is offered for companions within the nearby radius (16 m) plus 10 m of the player.
TEST_F(TextBox, TheGroupIsOfferedOnlyForACompanionNearThePlayer) {
  struct Case {
    double x;
    // 16 + 10 = 26 m is the limit, so 25.9 is in and 26.1 is out. A guard counts as a companion
    // just as a follower does, but not at 80 m.
    bool guard, offered;
  } cases[] = {{25.9, false, true}, {25.9, true, true}, {26.1, false, false}, {80, true, false}};
  for (const Case& c : cases) {
    Someone companion{entity(3), c.x, 0, 0};
    (c.guard ? companion.guard : companion.follower) = true;
    publish({{entity(1), 3, 0, 0}, companion});
    std::vector<PickRow> picks = rows();
    bool offered = std::any_of(picks.begin(), picks.end(), [](const PickRow& r) { return r.ID == "group"; });
    EXPECT_EQ(offered, c.offered) << c.x << (c.guard ? " guard" : " follower");
  }
}

TEST_F(TextBox, PickModeTypesALetterAndBackspaceLeavesIt) {
  publish({{entity(1), 3, 0, 0}});
  press(kF3);
  type("ab");
  press(kRight);
  type("c");
  // The letter does two things in one press: it ends pick mode and is added to the text.
  EXPECT_FALSE(pickMode());
  EXPECT_EQ(typed(), "abc");
  press(kDown);
  EXPECT_TRUE(pickMode());
  press(kBack);
  EXPECT_FALSE(pickMode());
  EXPECT_EQ(typed(), "abc") << "Backspace left pick mode without deleting";
}

// The group's options: Dismiss All, Fix Follow, Pace and Formation (which stay), Teleport All.
TEST_F(TextBox, DownWithAutoReturnsToTypingAndWithATargetOpensItsOptions) {
  publish({{.id = entity(1), .x = 3, .follower = true}});
  press(kF3);
  press(kDown);
  EXPECT_TRUE(pickMode());
  press(kDown);
  EXPECT_FALSE(pickMode()) << "Down with Auto chosen goes back to typing";
  press(kRight);
  EXPECT_EQ(target(), "group");
  press(kDown);
  EXPECT_TRUE(optsOpen());
  // The row starts on Dismiss All, so two steps right reach Pace.
  press(kRight);
  press(kRight);
  press(kEnter);
  ASSERT_TRUE(waitUntil([] { return C()->CompanionPace == "walk"; })) << "the pace option ran";
  EXPECT_TRUE(optsOpen()) << "a staying option keeps the row open";
  press(kLeft);
  // One step left of Pace is Fix Follow, which does not stay: it closes the options and returns to
  // pick mode.
  press(kEnter);
  EXPECT_FALSE(optsOpen());
  EXPECT_TRUE(pickMode());
  press(kDown);
  press(kUp);
  EXPECT_FALSE(optsOpen());
  EXPECT_TRUE(pickMode());
}

TEST_F(TextBox, AnOutOfRangeSelectionIsCorrectedWhenDrawn) {
  publish({{.id = entity(1), .x = 3, .follower = true}});
  press(kF3);
  press(kRight);
  press(kDown);
  // The group has five options, 0 to 4, so 9 points past the end. Drawing a frame writes the
  // corrected index back into the state.
  uiState().optSel = 9;
  auto lines = frameLines();
  EXPECT_EQ(uiState().optSel, 4) << "the group's last option";
  bool drawnSelected = false;
  // The highlight is the line just before the option's own text, so the pair shows which option is
  // marked.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].ends_with("\tE0458CFF") && lines[i + 1].ends_with("\tFFFFFFFF\t0\tTeleport All")) drawnSelected = true;
  EXPECT_TRUE(drawnSelected);
}

TEST_F(TextBox, UpWithoutTheSettingsPageDoesNothingAndDoesNotRedraw) {
  press(kF3);
  // Takes out a wake-up left by opening the box, so that one found after Up could only come from
  // Up.
  hudWake().kick.tryPop();
  press(kUp);
  EXPECT_TRUE(menuOpen());
  EXPECT_FALSE(hudWake().kick.tryPop().has_value());
}

TEST_F(TextBox, PickRowsKeepTheTenNearestAndTheTargetOutOfRange) {
  std::vector<Someone> people;
  for (int i = 1; i <= 11; ++i) people.push_back({entity(i), 1.0 * i, 0, 0});
  // The dead person and the dog stand at 1 m, where they would be among the nearest, so it is not
  // the limit of ten that keeps them out.
  Someone dead{entity(20), 1, 0, 0};
  dead.dead = true;
  Someone dog{entity(21), 1, 0, 0};
  dog.human = false;
  people.push_back(dead);
  people.push_back(dog);
  publish(people);
  auto got = rows();
  ASSERT_EQ(got.size(), 11u);
  EXPECT_EQ(got[0].Name, "Auto");
  EXPECT_EQ(got[1].ID, entity(1));
  EXPECT_EQ(got[10].ID, entity(10));
  EXPECT_EQ(got[1].Name, npcs::npcName(entity(1)));
  // The eleventh person missed the limit of ten, but a chosen target is kept as an extra row: Auto
  // + 1 + 10 = 12.
  uiState().talkTarget = entity(11);
  got = rows();
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(got[1].ID, entity(11)) << "right after Auto";
  EXPECT_DOUBLE_EQ(got[1].D, 11);
  uiState().talkTarget = entity(99);
  EXPECT_DOUBLE_EQ(rows()[1].D, -1) << "not in the snapshot";
  uiState().talkTarget.clear();
}

TEST_F(TextBox, ThePickRangeIsTheLargerOfTwentyMetresAndTheNearbyRadius) {
  publish({{entity(1), 19.5, 0, 0}, {entity(2), 30, 0, 0}, {entity(3), 36, 0, 0}});
  updateConfig([](Config& c) { c.NearbyRadius = 10; });
  // A radius of 10 still gives a range of 20 m, so 19.5 is in. With 35 the person at 30 m joins
  // and the one at 36 m stays out.
  EXPECT_EQ(rows().size(), 2u);
  updateConfig([](Config& c) { c.NearbyRadius = 35; });
  EXPECT_EQ(rows().size(), 3u);
  EXPECT_EQ(buildPickRows(uiState(), nullptr, *C()).size(), 1u) << "no snapshot: only Auto";
}

TEST_F(TextBox, TheFrameShowsTheLastSeventyCharactersAndTheCursorBlinks) {
  press(kF3);
  type(std::string(30, 'a') + std::string(50, 'b'));
  // Finds the typed text by the \x02 in front of it and returns it with that mark and the cursor.
  auto typedLine = [&] {
    for (const auto& line : frameLines("T\t"))
      if (line.find("\tECEEF2FF\t0\t\x02") != std::string::npos) return line.substr(line.rfind('\t') + 1);
    return std::string();
  };
  std::string first = typedLine();
  // One mark + 70 characters + one cursor = 72. Of the 80 typed, the first ten are cut, which
  // leaves 20 a's and 50 b's.
  ASSERT_EQ(first.size(), 72u);
  // The mark is a literal of its own because "a" is a hex digit and would be read as part of the
  // \x02 escape.
  EXPECT_EQ(first.substr(0, 21), "\x02" + std::string(20, 'a'));
  testClock().advance(500ms);
  std::string second = typedLine();
  EXPECT_NE(first.back(), second.back());
  // The blink may be in either phase when the test starts, so only the change after 500 ms is
  // fixed.
  EXPECT_TRUE((first.back() == '|' && second.back() == ' ') || (first.back() == ' ' && second.back() == '|'));
}

// Splits a frame line at its tabs and keeps empty fields, so indexes stay true: "a", tab, tab, "b"
// gives three. The last field runs to the end of the line.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = line.find('\t', start);
    out.push_back(line.substr(start, end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

TEST_F(TextBox, ChipsShowFarDistancesAndStopAtTheRightEdge) {
  std::vector<Someone> people;
  for (int i = 1; i <= 10; ++i) people.push_back({entity(i), 10.0 + i, 0, 0});
  publish(people);
  // Long names make wide chips, so the row runs out of room before it runs out of people.
  for (int i = 1; i <= 10; ++i) npcs::setNameParts(entity(i), "Bartholomew", "", "Featherstonehaugh");
  press(kF3);
  double rightmost = 0;
  int chips = 0;
  for (const auto& line : frameLines("R\t")) {
    auto f = fields(line);
    if (f[4] != "0.0270") continue;  // the chips are 0.027 high
    ++chips;
    // Left edge plus width gives the chip's right edge.
    rightmost = std::max(rightmost, std::stod(f[1]) + std::stod(f[3]));
  }
  EXPECT_LE(rightmost, 0.83);
  EXPECT_LT(chips, 11) << "ten people and Auto do not fit";
  EXPECT_GT(chips, 2);
  publish({{entity(1), 19.6, 0, 0}, {entity(2), 18, 0, 0}});
  std::vector<std::string> labels;
  for (const auto& line : frameLines("T\t"))
    if (fields(line)[3] == "0.0160" && fields(line)[6] != kVersionLabel && !line.ends_with("Esc: close"))
      labels.push_back(fields(line)[6]);
  // The limit is 19 m: 18 m shows the name alone, while 19.6 m shows the distance, rounded to 20.
  EXPECT_EQ(labels, (std::vector<std::string>{"Auto", npcs::npcName(entity(2)), npcs::npcName(entity(1)) + " (20 m)"}))
      << "over 16 + 3 m the distance shows";
}

}  // namespace
}  // namespace corvane::ui::test
