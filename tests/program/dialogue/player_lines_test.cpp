// Whom a player's line is for, and who is in earshot.
#include "tests/program/dialogue/dialogue_fixture.h"

#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/player_lines.h"
#include "program/npcs/npcstore.h"

namespace corvane::dialogue::test {
namespace {

// Checks which person a player's line is taken to address, who can hear it, how whisper markers
// are split off and what reaches the dialogue log. Tests describe people as small records;
// publishWith turns them into one JSON snapshot and passes it through acceptSnapshot. The
// functions under test then work on the world accepted last, so publishing has to come before the
// call that depends on it. The player stands at the origin, which makes a person at (0, 10)
// exactly 10 m away.
struct Person {
  std::string id;
  double x = 0, y = 0;
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();  // more fields of the ped, e.g. {{"veh", true}}
};

// A snapshot with these people; aim is the entity the player aims at.
void publishWith(const std::vector<Person>& people, const std::string& aim = "", int interior = 0) {
  // Static, so game time keeps rising by 250 over all calls in the process: the first snapshot
  // carries 5250, the next 5500. A table of cases can therefore publish one world after another
  // without a repeated time.
  static std::int64_t gt = 5000;
  gt += 250;
  corvane::test::SnapshotLine line;
  line.ms(gt)
      .gameTimer(gt)
      .focused()
      .player(corvane::test::SnapPlayer().at(0, 0, 0).set("aim", aim).interior(interior))
      .set("cam", {{"x", 0}, {"y", -3}, {"z", 1}, {"rz", 180}})
      .people();
  for (const auto& p : people) {
    corvane::test::SnapPerson person(p.id);
    person.at(p.x, p.y, 0).human().hp(150);
    for (const auto& [key, value] : p.extra.items()) person.set(key, value);
    line.person(person);
  }
  // A fatal assertion here leaves only this helper; the calling test runs on.
  ASSERT_TRUE(acceptSnapshot(parseJsonLine(line.line())));
}

class PlayerLines : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    // With UseDecisions off, the fixed rules choose the target, so the expected reasons can be
    // compared word for word.
    updateConfig([](Config& c) {
      c.PlayerName = "Jason";
      c.UseDecisions = false;
    });
  }
  std::string first(const std::string& id) {
    // A name without a space is returned whole, because find then gives npos.
    std::string name = npcs::npcName(id);
    return name.substr(0, name.find(' '));
  }
  std::string a = entity(1), b = entity(2), c = entity(3);
};

// The cases pin the precedence: a name in the line beats even a close person being aimed at, and
// aiming beats distance. Facing counts as close at 10 m but no longer at 12.5 m. A lone hearer is
// chosen even when the line names somebody else, and an open car window makes its occupant a
// hearer while the closed car beside it stays out.
TEST_F(PlayerLines, TheFixedRulesChooseWhoAnswers) {
  struct Case {
    std::string name;
    std::vector<Person> people;
    std::string aim;
    std::string line;  // "{b}" becomes b's first name
    std::string chosen{};
    std::string reason{};
  } cases[] = {
      {"nobody", {}, "", "Hello?", "", "nobody in earshot"},
      {"onlyOne", {{a, 3, 0}}, "", "Hey {b}!", a, "only one person who can hear"},
      {"closedCars",
       {{a, 3, 0, {{"veh", true}}}, {b, 5, 0, {{"veh", true}}}},
       "",
       "Hello?",
       "",
       "only people in closed cars nearby"},
      {"facingClose", {{a, 3, 0}, {b, 0, 10}}, b, "Got a light?", b, "facing them (close)"},
      {"facingButNamingAnother", {{a, 3, 0}, {b, 0, 10}}, b, "Hey {a}, got a light?", a, "name in the line"},
      {"facingFromFar", {{a, 3, 0}, {b, 0, 12.5}}, b, "Got a light?", b, "facing them"},
      {"nearest", {{a, 5, 0}, {b, 3, 0}}, "", "Got a light?", b, "nearest"},
      {"windowDown",
       {{a, 3, 0, {{"veh", true}, {"open", true}}}, {b, 6, 0, {{"veh", true}}}},
       "",
       "Hi",
       a,
       "only one person who can hear"},
  };
  for (const auto& tc : cases) {
    publishWith(tc.people, tc.aim);
    std::string line = tc.line;
    for (auto [mark, id] : {std::pair{std::string("{a}"), a}, std::pair{std::string("{b}"), b}})
      if (auto at = line.find(mark); at != std::string::npos) line.replace(at, mark.size(), first(id));
    // Only the text is passed; the people and the aim come from the snapshot published above.
    auto [chosen, reason] = selectTarget(line);
    EXPECT_EQ(chosen, tc.chosen) << tc.name;
    EXPECT_EQ(reason, tc.reason) << tc.name;
  }
}

TEST_F(PlayerLines, EarshotSortsClosedCarsAndOtherFloorsLast) {
  // Wide enough to take in the person at 900 m, so the order shows the penalty: 5 + 1000 = 1005
  // sorts behind 900.
  updateConfig([](Config& cfg) { cfg.NearbyRadius = 2000; });
  publishWith({{a, 5, 0, {{"veh", true}}}, {b, 900, 0}, {c, 3, 0, {{"veh", true}}}}, c);
  auto heard = earshot(*currentWorld(), 8, "");
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].ID, c);  // looked at: no penalty
  EXPECT_EQ(heard[1].ID, b);  // on foot 900 m away
  EXPECT_EQ(heard[2].ID, a);  // closed car: +1000

  // Another interior is out of earshot, unless the person follows the player.
  updateConfig([](Config& cfg) { cfg.NearbyRadius = 16; });
  publishWith({{a, 3, 0, {{"int", 5}}}, {b, 4, 0, {{"int", 5}, {"follower", true}}}, {c, 5, 0, {{"int", 0}}}});
  heard = earshot(*currentWorld(), 8, "");
  // The player is in interior 0. The nearest person, in interior 5, drops out; the follower in
  // that same interior stays and still sorts by distance, 4 m before 5 m.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].ID, b);
  EXPECT_EQ(heard[1].ID, c);
}

TEST_F(PlayerLines, WhisperMarkers) {
  struct Case {
    std::string text, words;
    bool whispered;
  } cases[] = {{"*whispers* over here", "over here", true},
               {"/w psst", "psst", true},
               {"Whisper: quiet now", "quiet now", true},
               {"[whisper] ok", "ok", true},
               {"whispering is rude", "whispering is rude", false}};
  // The marker goes together with the blanks after it. A longer word that merely begins with
  // "whisper" leaves the text whole.
  for (const auto& c : cases) {
    auto [words, whispered] = splitWhisper(c.text);
    EXPECT_EQ(words, c.words) << c.text;
    EXPECT_EQ(whispered, c.whispered) << c.text;
  }
}

TEST_F(PlayerLines, NobodyToHearIsLoggedAndAFarTargetIsRefused) {
  publishWith({});
  playerSaysNow({"", "Anyone?", "typed"});
  auto log = dialogueLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].SpeakerID, "player");
  EXPECT_EQ(log[0].TargetID, "");
  // A named target not in the snapshot: nothing is logged.
  playerSaysNow({entity(77), "You there!", "dashboard"});
  // Still the one entry from the first call.
  EXPECT_EQ(dialogueLog().size(), 1u);
}

}  // namespace
}  // namespace corvane::dialogue::test
