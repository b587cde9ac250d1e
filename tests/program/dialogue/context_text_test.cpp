// The context texts as the model reads them, from snapshot fixtures.
#include "tests/program/dialogue/dialogue_fixture.h"

#include "program/dialogue/context_text.h"
#include "program/npcs/npcstore.h"
#include "program/templates/jinja_eval.h"
#include "program/templates/prompts.h"

namespace corvane::dialogue::test {
namespace {

class ContextText : public DialogueTest {
 protected:
  // The base set-up loads the configuration from the test's folder, so the name is set after it;
  // done earlier, the load would replace it.
  void SetUp() override {
    DialogueTest::SetUp();
    updateConfig([](Config& c) { c.PlayerName = "Jason"; });
  }
};

TEST_F(ContextText, TheClock) {
  // Months count from 0, so 0 is January, yet 12 still reads as December, while 13 and -1 both
  // come out as July. Weekdays run from 0 for Sunday to 6 for Saturday, and 7 gives "unknown day".
  // Hours 0 and 12 both show as 12, told apart by AM and PM.
  struct Case {
    GameClock clock;
    std::string want;
  } cases[] = {
      {{.H = 0, .M = 5, .DOW = 0, .Day = 1, .Mon = 0, .Yr = 2026}, "12:05 AM (late night), Sunday January 1, 2026"},
      {{.H = 12, .M = 0, .DOW = 6, .Day = 2, .Mon = 12, .Yr = 2026}, "12:00 PM (midday), Saturday December 2, 2026"},
      {{.H = 15, .M = 7, .DOW = 7, .Day = 14, .Mon = 13, .Yr = 2026}, "3:07 PM (afternoon), unknown day July 14, 2026"},
      {{.H = 21, .M = 30, .DOW = 5, .Day = 3, .Mon = -1, .Yr = 2026}, "9:30 PM (night), Friday July 3, 2026"},
  };
  for (const auto& c : cases) {
    Snapshot world;
    world.Clock = c.clock;
    EXPECT_EQ(clockText(world), c.want);
  }
}

TEST_F(ContextText, WhatPeopleAndThePlayerAreDoing) {
  // Starts from a default person and lets each case set only the fields it is about, so whatever
  // else shows up in the text comes from the defaults.
  auto ped = [](auto set) {
    Ped p;
    set(p);
    return p;
  };
  // Fleeing at a sprint adds no word for the movement, but fleeing at a walk does. Swimming hides
  // the road underfoot. Health of 120 is still unhurt and 119 is injured, which is told after the
  // weapon.
  struct Case {
    Ped ped;
    std::string want;
  } cases[] = {
      {ped([](Ped& p) { p.Dead = true; }), "dead"},
      {ped([](Ped& p) { p.Flee = true, p.MV = "sprint", p.Foot = "sidewalk"; }),
       "running away in fear, on the sidewalk"},
      {ped([](Ped& p) { p.Flee = true, p.MV = "walk", p.Foot = "road"; }),
       "running away in fear, walking, in the road"},
      {ped([](Ped& p) { p.MV = "swim", p.Foot = "road", p.Wat = true; }), "swimming"},
      {ped([](Ped& p) { p.HP = 120; }), "going about their day"},
      {ped([](Ped& p) { p.HP = 119, p.Armed = true; }), "holding a weapon, injured"},
      {ped([](Ped& p) { p.Veh = true; }), "in a vehicle"},
  };
  for (const auto& c : cases) EXPECT_EQ(pedState(c.ped), c.want);

  Snapshot world;
  world.PlayerState.Male = true;
  world.PlayerState.Veh = true;
  world.PlayerState.Drv = true;
  // Speed is in metres per second: 20 × 2.237 is 44.7, shown as 45 mph.
  world.PlayerState.Speed = 20;
  world.PlayerState.Wanted = 1;
  EXPECT_EQ(playerText(world), "a man, driving (45 mph), wanted by the police (1 star)");
  // Clears the driving, the wanted star and the sex set above. With Male false the text says "a
  // woman", and 40 of 100 health counts as visibly hurt.
  world.PlayerState = {};
  world.PlayerState.MV = "run";
  world.PlayerState.Foot = "offroad";
  world.PlayerState.HP = 40;
  world.PlayerState.MaxHP = 100;
  EXPECT_EQ(playerText(world), "a woman, running away from the road, visibly hurt");
}

// A prompt's player object says what the player is doing in the words of the world block, from the
// snapshot the link published last.
TEST_F(ContextText, PromptsSeeThePlayerInTheWorldBlocksWords) {
  // Builds the variables anew on each call, so the same template gives empty text before the first
  // snapshot and the player's state after it.
  auto state = [] {
    return templates::renderString("probe", "{{ player.state }}", templates::promptVars(templates::Map{})).text;
  };
  EXPECT_EQ(state(), "") << "no snapshot yet";
  // The last argument puts the player in a vehicle without marking them as driving, which is what
  // makes the text say passenger.
  publish({}, 0, 0, 0, false, true);
  const std::string riding = "a woman, riding as a passenger (NOT driving) (0 mph)";
  EXPECT_EQ(state(), riding);
  const std::string world = worldContext(currentWorld().get());
  EXPECT_NE(world.find("The player: " + riding + "\n"), std::string::npos) << world;
}

TEST_F(ContextText, NearbyPeopleWithLabelsFromTheSpeakersView) {
  std::string speaker = entity(1), close = entity(2), far = entity(3);
  // Seen from the speaker, the player is 10 m away, one person 1 m and the other 10 m. The text
  // below leaves out the one at 1 m, so P1 goes to the one at 10 m.
  publish({{.id = speaker, .x = 10}, {.id = close, .x = 11}, {.id = far, .x = 20}});
  std::string text = nearbyText(*currentWorld(), speaker, 6);
  EXPECT_EQ(text, "- Jason (the player): 10 m from you\n- [P1] " + npcs::npcName(far) +
                      ", 10 m from you, going about their day");
  // Maps each label back to the id behind it, so it must number people just as the text does;
  // otherwise an answer of "P1" would point at someone else.
  EXPECT_EQ(nearbyLabels(speaker), (std::map<std::string, std::string>{{"P1", far}}));
  // From the player's view: no player line and no labels.
  std::string fromPlayer = nearbyText(*currentWorld(), "player", 1);
  // The limit of 1 keeps only the nearest of the three: the speaker at 10 m, before those at 11
  // and 20 m.
  EXPECT_EQ(fromPlayer, "- " + npcs::npcName(speaker) + ", 10 m from the player, going about their day");
  EXPECT_TRUE(nearbyLabels("player").empty());
}

TEST_F(ContextText, WorldBlock) {
  EXPECT_EQ(worldContext(nullptr), "No game data yet.");
  publish({});
  std::string block = worldContext(currentWorld().get());
  EXPECT_TRUE(block.starts_with("Place: Vice City, Leonida; ")) << block;
  EXPECT_NE(block.find("\nThe player: a woman, on foot\n"), std::string::npos) << block;
  // With no vehicles in the snapshot the heading goes too, rather than standing over an empty
  // list.
  EXPECT_EQ(block.find("Vehicles around"), std::string::npos) << block;
}

}  // namespace
}  // namespace corvane::dialogue::test
