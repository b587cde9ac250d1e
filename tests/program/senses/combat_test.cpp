// Each person's fight through the real reader and comparison on the test clock: what counts as a hit and
// as the start of a fight, the badly-hurt mark, the end 8 s after the last activity, the session log's
// combat lines, and the fight reactions with their limits in the real turn queue. Also the fight note of
// a person's prompt, the questions the reply road asks, and the fight rule on the reply road itself.
#include "program/base/port.h"
#include "program/dialogue/reply.h"
#include "program/npcs/npcstore.h"
#include "program/persona/roles.h"
#include "program/persona/senses_port.h"
#include "program/senses/combat.h"
#include "tests/program/senses/fight_fixture.h"

namespace corvane::senses::test {
namespace {

using namespace std::chrono_literals;

// The line a fight reaction of a stranger asks for, after "2 combat-<id> ".
std::string strangerLine(const std::string& situation) {
  // The tests compare whole queued texts, so this wording has to match the reaction's character
  // for character. The situation brings its own full stop, as in "It just kicked off: Vic hit
  // you.", because the text after it begins with a space.
  return "YOU are in a fight right now. " + situation +
         " React to what's happening to YOU, in the moment (pain, rage, fear, a threat, a plea, whatever fits you): "
         "this is not a conversation. One short line, a few words.";
}

class Fights : public FightTest {};

// One row is two snapshots of the same person. Fields left out keep Body's defaults, so {} is a
// calm person at 200 health with no target.
struct StartCase {
  const char* what;
  Body before, now;
  const char* started;  // "" when no fight starts
};

// Each row shows one person twice and checks three results of the comparison: whether a fight is
// on, the text kept as its cause, and the reaction queued. Where no fight starts, the state text
// falls back to "a fight".
TEST_F(Fights, WhatCountsAsAHitAndAsTheStartOfAFight) {
  // The rows rest on change between two snapshots: a damage flag set in both starts nothing. That
  // flag blames Vic even without a target, while a mere health drop blames the target or
  // "someone". A warp in either snapshot voids the health drop, here 50 points, but does not
  // silence the fight flags.
  const StartCase cases[] = {
      {"a drop of 4 is no hit", {.hp = 200}, {.hp = 196}, ""},
      {"a drop of 5 is a hit by its target", {.hp = 200, .tgt = "player"}, {.hp = 195, .tgt = "player"}, "Vic hit you"},
      {"a drop of 5 without a target", {.hp = 200}, {.hp = 195}, "someone hit you"},
      {"damaged by the player", {}, {.dmg = true}, "Vic hit you"},
      {"damaged already before", {.dmg = true}, {.dmg = true}, ""},
      {"warped now: no hit", {.hp = 200}, {.hp = 150, .wrp = true}, ""},
      {"warped before: no hit", {.hp = 200, .wrp = true}, {.hp = 150}, ""},
      {"warped, yet its fight flags start it",
       {},
       {.combat = true, .wrp = true, .tgt = "player"},
       "you got into a fight with Vic"},
      {"hit by a car", {}, {.hitv = true, .tgt = "player"}, "a car hit you"},
      {"stunned by its target", {.tgt = "player"}, {.stun = true, .tgt = "player"}, "Vic hit you"},
      {"opens fire", {}, {.shoot = true, .tgt = "player"}, "you opened fire on Vic"},
      {"in melee", {}, {.mel = true}, "you got into a fight with someone"},
      {"fleeing alone starts nothing", {}, {.flee = true}, ""},
  };
  int n = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Body before = c.before, now = c.now;
    // A fresh id for each row keeps the fight of one row from being taken for that of the next.
    before.id = now.id = entity(++n);
    step({before}, 2s);  // past the 1.5 s between two starting reactions
    // This step takes the default 1 s, so two starting rows in a row lie 2 + 1 = 3 s apart and the
    // limit between starts never hides a reaction.
    step({now});
    const std::string started = c.started;
    EXPECT_EQ(combatActive(now.id), !started.empty());
    EXPECT_EQ(combatStateText(now.id), started.empty() ? "a fight" : started);
    // The expected list stays empty for the rows without a start, so the comparison also catches a
    // reaction that should not be there.
    std::vector<std::string> expected;
    if (!started.empty())
      expected.push_back("2 combat-" + now.id + " " + strangerLine("It just kicked off: " + started + "."));
    EXPECT_EQ(reactions(), expected);
  }
}

// The mark compares health x 100 with the health at the start x 40. With a start at 200 the limit
// is 8000: 79 gives 7900 and is badly hurt, 80 gives 8000 and is not.
TEST_F(Fights, HurtBelowFortyPercentOfTheStartingHealth) {
  const std::string a = entity(1), b = entity(2);
  step({{.id = a, .hp = 200}, {.id = b, .hp = 200}});
  // The fight has to start while both still have 200, because that health is the base of the forty
  // percent.
  step({{.id = a, .hp = 200, .combat = true}, {.id = b, .hp = 200, .combat = true}});
  step({{.id = a, .hp = 80, .combat = true}, {.id = b, .hp = 79, .combat = true}});
  const auto lines = log->lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), npcs::npcName(b) + ": you're badly hurt now"), 1) << "79 of 200";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), npcs::npcName(a) + ": you're badly hurt now"), 0)
      << "80 x 100 is not below 200 x 40";
  // The drop from 200 to 80 still counts as a hit and gets its ordinary line. It names "someone"
  // since the person has no target.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), npcs::npcName(a) + ": someone hit you again"), 1);
}

TEST_F(Fights, AFightEndsEightSecondsAfterTheLastActivityButNotWhileFleeing) {
  const std::string quiet = entity(1), fleeing = entity(2);
  step({{.id = quiet}, {.id = fleeing}});
  step({{.id = quiet, .combat = true, .tgt = "player"}, {.id = fleeing, .combat = true}});
  // The flags were last on in the step before this loop, so its eight steps of 1 s end exactly at
  // the limit. The fight is still on there, and it takes the ninth second to close it.
  for (int s = 1; s <= 8; ++s) step({{.id = quiet}, {.id = fleeing, .flee = true}});
  EXPECT_TRUE(combatActive(quiet)) << "8 s after the last activity";
  step({{.id = quiet}, {.id = fleeing, .flee = true}});
  EXPECT_FALSE(combatActive(quiet));
  const auto lines = log->lines();
  // The 9 s run from the start to the snapshot that closes the fight, so they include the quiet
  // time. The count is 0 because the combat flag started it and health never dropped.
  EXPECT_EQ(lines.back(), npcs::npcName(quiet) + ": fight over (you got into a fight with Vic; hit 0 times, 9 s)");
  for (int s = 0; s < 30; ++s) step({{.id = quiet}, {.id = fleeing, .flee = true}});
  EXPECT_TRUE(combatActive(fleeing)) << "fleeing keeps it on";
  // Death closes the fight in the same snapshot, without the 8 s wait, and the log gives "dead" in
  // place of the cause and the counts.
  step({{.id = quiet}, {.id = fleeing, .dead = true}});
  EXPECT_FALSE(combatActive(fleeing));
  EXPECT_EQ(log->lines().back(), npcs::npcName(fleeing) + ": fight over (dead)");
}

// Hits fall on every third second. The first reaction comes at 0, the next needs 20 s, so the hit
// at 18 is too early and the one at 21 speaks; from there 41 is the earliest and the hit at 42
// speaks. The hit at 63 would be late enough, but the two "goes on" lines are used up.
TEST_F(Fights, ALongFightKicksOffOnceAndGoesOnAtMostTwiceTwentySecondsApart) {
  const std::string id = entity(1);
  int hp = 200;
  step({{.id = id, .hp = hp}});
  std::vector<std::pair<int, std::string>> heard;  // second of the fight, text
  for (int s = 0; s <= 90; ++s) {
    // The 31 hits take health down to 45. It passes below 80 with the hit at 72 s, so even
    // becoming badly hurt brings no fourth line.
    if (s % 3 == 0) hp -= 5;  // a hit every 3 s
    step({{.id = id, .hp = hp, .combat = true, .tgt = "player"}});
    // The queue is read after every snapshot, which is what ties each text to its second.
    for (auto& r : reactions()) heard.emplace_back(s, std::move(r));
  }
  const std::string key = "2 combat-" + id + " ";
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0], std::pair(0, key + strangerLine("It just kicked off: Vic hit you.")));
  // The brackets keep the cause of the start, and the part after the colon is the newest turn of
  // the fight.
  EXPECT_EQ(heard[1], std::pair(21, key + strangerLine("The fight goes on (Vic hit you): Vic hit you again.")));
  EXPECT_EQ(heard[2].first, 42);
  EXPECT_TRUE(combatActive(id));
}

// The limits hold across people, not for each person alone: a line of one fighter can silence the
// start or the turn of another. Both borders are tried, with 1.4 s dropped and exactly 1.5 s let
// through.
TEST_F(Fights, StartsWithinASecondAndAHalfAndGoesOnWithinFourSecondsAreDropped) {
  const std::string a = entity(1), b = entity(2), c = entity(3), d = entity(4);
  Body calm[] = {{.id = a}, {.id = b}, {.id = c}, {.id = d}};
  step({calm[0], calm[1], calm[2], calm[3]});
  // Melee without a target starts these fights, so their cause reads "someone". That leaves room
  // for a's later turn, when its target becomes Vic.
  step({{.id = a, .mel = true}, {.id = b, .mel = true}, calm[2], calm[3]});
  EXPECT_EQ(reactions().size(), 1u) << "two fights starting together: one line";
  step({{.id = a, .mel = true}, {.id = b, .mel = true}, {.id = c, .mel = true}, calm[3]}, 1400ms);
  EXPECT_TRUE(reactions().empty()) << "1.4 s after the last";
  step({{.id = a, .mel = true}, {.id = b, .mel = true}, {.id = c, .mel = true}, {.id = d, .mel = true}}, 100ms);
  EXPECT_EQ(reactions().size(), 1u) << "1.5 s after the last";
  // 20 s on, a's fight turns: its "goes on" line waits 4 s after anyone's last line.
  for (int s = 0; s < 19; ++s)
    step({{.id = a, .mel = true}, {.id = b, .mel = true}, {.id = c, .mel = true}, {.id = d, .mel = true}});
  // It is now 20 s since d's line and 21.5 s since the first start, so neither the wait between
  // lines nor the one within a's own fight holds this turn back.
  step({{.id = a, .combat = true, .mel = true, .tgt = "player"},
        {.id = b, .mel = true},
        {.id = c, .mel = true},
        {.id = d, .mel = true}});
  auto first = reactions();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].find("The fight goes on (you got into a fight with someone): you're fighting Vic now."),
            std::string::npos);
  step({{.id = a, .combat = true, .mel = true, .tgt = "player"},
        {.id = b, .combat = true, .mel = true, .tgt = "player"},
        {.id = c, .mel = true},
        {.id = d, .mel = true}},
       3s);
  EXPECT_TRUE(reactions().empty()) << "b's turn comes 3 s after a's line";
}

// Companions have their own text and a 30 s limit shared by the whole crew. The first shouts at 1
// s, the second starts at 11 s and is dropped, the third starts at 32 s and is heard. The dropped
// start does not renew the wait, since 32 is only 21 s after it.
TEST_F(Fights, ACompanionShoutsOnlyAtTheStartAndAtMostOnceIn30Seconds) {
  const std::string first = entity(1), second = entity(2), third = entity(3);
  step({{.id = first, .follower = true}, {.id = second, .follower = true}, {.id = third, .follower = true}});
  step({{.id = first, .mel = true, .follower = true},
        {.id = second, .follower = true},
        {.id = third, .follower = true}});
  auto lines = reactions();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "2 combat-" + first +
                " YOU are in a fight right now, at Vic's side. It just kicked off: you got "
                "into a fight with someone. One quick line in the moment (a warning, a shout, a curse), a few "
                "words: this is not a conversation.");
  step({{.id = first, .mel = true, .follower = true},
        {.id = second, .mel = true, .follower = true},
        {.id = third, .follower = true}},
       10s);
  EXPECT_TRUE(reactions().empty()) << "10 s after the last companion's line";
  // Health falls by 1 in the first step and by 5 in each of the other 19, so the first companion
  // takes real hits well past the 20 s after which a stranger would speak again. It ends at 104,
  // above the badly-hurt limit of 80.
  for (int s = 0; s < 20; ++s)
    step({{.id = first, .hp = 199 - s * 5, .mel = true, .follower = true},
          {.id = second, .mel = true, .follower = true},
          {.id = third, .follower = true}});
  EXPECT_TRUE(reactions().empty()) << "a companion never says the fight goes on";
  step({{.id = first, .mel = true, .follower = true},
        {.id = second, .mel = true, .follower = true},
        {.id = third, .mel = true, .follower = true}});
  EXPECT_EQ(reactions().size(), 1u) << "31 s after the last companion's line";
}

// The switch silences the reactions and lets ordinary talk go on, but the fight is still tracked,
// so code asking combatActive gets the same answer with it on or off.
TEST_F(Fights, WithCombatStateOffNothingIsSaidAndNobodysTalkIsSkipped) {
  updateConfig([](Config& c) { c.CombatState = false; });
  const std::string id = entity(1);
  step({{.id = id}});
  step({{.id = id, .combat = true, .tgt = "player"}});
  EXPECT_TRUE(combatActive(id)) << "the state is kept all the same";
  EXPECT_TRUE(reactions().empty());
  EXPECT_FALSE(combatSkipsDialogue(id));
}

TEST_F(Fights, TheFightNoteOfAPersonsPrompt) {
  const std::string stranger = entity(1), companion = entity(2);
  // The note is asked through the persona port, the way the prompt gets it, so the port's
  // registration is tested along with the text.
  auto note = [](const std::string& id) { return portOf<persona::SensesPort>()->combatNote(id); };
  // Having the player as target is not yet a fight, hence the empty note.
  step({{.id = stranger, .tgt = "player"}, {.id = companion, .follower = true, .tgt = "player"}});
  EXPECT_EQ(note(stranger), "");
  step({{.id = stranger, .dmg = true, .tgt = "player"},
        {.id = companion, .dmg = true, .follower = true, .tgt = "player"}});
  // The stranger's damage flag was already set, so only the drop from 200 to 190 makes the second
  // hit. The companion keeps the flag without losing health and stays at one.
  step({{.id = stranger, .hp = 190, .dmg = true, .tgt = "player"},
        {.id = companion, .dmg = true, .follower = true, .tgt = "player"}});
  EXPECT_EQ(
      note(stranger),
      "IN A FIGHT with Vic right now (Vic hit you, hit 2 times): not a chat, you react to what's happening to you");
  EXPECT_EQ(
      note(companion),
      "IN A FIGHT with Vic right now (Vic hit you, hit 1 time): not a chat, you react to what's happening to you. "
      "You're with Vic: you fight on their side and stick with them; you don't cower, run off or walk out on "
      "them in the middle of it");
  // The setting is read when the note is made: the running fight loses its loyalty sentence at
  // once, with no new snapshot.
  updateConfig([](Config& c) { c.CompanionsFight = false; });
  EXPECT_EQ(
      note(companion),
      "IN A FIGHT with Vic right now (Vic hit you, hit 1 time): not a chat, you react to what's happening to you");
  // The speaker's own description carries it.
  SnapshotPtr world = currentWorld();
  EXPECT_NE(persona::selfNow(*world->ped(stranger)).find("IN A FIGHT with Vic"), std::string::npos);

  // The ninth quiet step closes the fight, so the 60 s that follow give "1 min ago". The 240 s
  // after that make 300 s, where the note is already gone.
  for (int s = 0; s < 9; ++s) step({{.id = stranger, .hp = 190}, {.id = companion, .follower = true}});
  step({{.id = stranger, .hp = 190}, {.id = companion, .follower = true}}, 60s);
  EXPECT_EQ(note(stranger), "just out of a fight (Vic hit you, hit 2 times, over 1 min ago): still shaken or fired up");
  step({{.id = stranger, .hp = 190}, {.id = companion, .follower = true}}, 240s);
  EXPECT_EQ(note(stranger), "") << "5 minutes after the end";
}

// A stranger's talk is skipped for its own fight, a companion's for the player's. With only the
// stranger fighting, the companion may still chat; once the player shoots, it counts as fighting
// although its own flags are all off.
TEST_F(Fights, WhoseTalkTheFightSkips) {
  const std::string stranger = entity(1), companion = entity(2), calm = entity(3);
  step({{.id = stranger}, {.id = companion, .follower = true}, {.id = calm}});
  step({{.id = stranger, .combat = true}, {.id = companion, .follower = true}, {.id = calm}});
  EXPECT_TRUE(combatSkipsDialogue(stranger));
  EXPECT_FALSE(combatSkipsDialogue(calm));
  EXPECT_FALSE(combatSkipsDialogue(companion)) << "the player is not fighting";
  EXPECT_TRUE(isCompanionID(companion));
  step({{.id = stranger, .combat = true}, {.id = companion, .follower = true}, {.id = calm}}, 1s, {.shooting = true});
  EXPECT_TRUE(combatSkipsDialogue(companion)) << "the player shoots";
  EXPECT_TRUE(companionInFight(companion));
  EXPECT_FALSE(companionInFight(stranger));
}

TEST_F(Fights, ThePlayerAddressingAFighterGetsALineFromTheFight) {
  const std::string id = entity(1);
  step({{.id = id, .tgt = "player"}});
  step({{.id = id, .dmg = true, .tgt = "player"}});
  // Empties the queue of the start reaction, so the next check sees only the answer to the player.
  reactions();
  // The inner quotes check that the words are taken from the first to the last quote mark and
  // reach the reaction whole.
  dialogue::npcRespondT(id, "player", "Vic says to you: \"Get down, \"now\"!\"", 0, nullptr);
  EXPECT_EQ(reactions(),
            std::vector<std::string>{
                "2 combat-" + id +
                " YOU are in a fight right now (Vic hit you). In the middle of it Vic "
                "says to you: \"Get down, \"now\"!\". Answer at once, still in the fight: one short line, "
                "a few words, not a conversation."})
      << "right after its start line: a quote has no limit";
  // A trigger that does not carry the player's words makes no reaction during a fight. Its text is
  // only logged, so the skipped line can be traced.
  dialogue::npcRespondT(id, "player", "Someone asks you the time.", 1, nullptr);
  EXPECT_TRUE(reactions().empty());
  EXPECT_EQ(log->lines().back(), npcs::npcName(id) + " is in a fight: no dialogue line (Someone asks you the time.)");
}

// Someone counts as hurt from the mark of a recent fight, from low health now, or, when absent
// from the snapshot, from a record that says deceased.
TEST_F(Fights, WhoIsHurtNow) {
  const std::string id = entity(1), gone = entity(2);
  step({{.id = id}, {.id = gone}});
  step({{.id = id, .combat = true}, {.id = gone}});
  step({{.id = id, .hp = 70, .combat = true}, {.id = gone}});
  step({{.id = id, .hp = 190}, {.id = gone}});  // healed at once, still badly hurt in this fight
  EXPECT_TRUE(injuredNow(npcs::npcSnapshot(id)));
  // The last activity was the hit one step before the healing, so the fight closes in the eighth
  // of these steps and the loop ends 1 s later. The next steps then stand at 281 s and 301 s after
  // the end, either side of the 300 s limit.
  for (int s = 0; s < 9; ++s) step({{.id = id, .hp = 190}});
  EXPECT_FALSE(combatActive(id));
  step({{.id = id, .hp = 190}}, 280s);
  EXPECT_TRUE(injuredNow(npcs::npcSnapshot(id))) << "under 5 minutes after the end";
  step({{.id = id, .hp = 190}}, 20s);
  EXPECT_FALSE(injuredNow(npcs::npcSnapshot(id)));
  // Far above forty percent, so no badly-hurt mark plays a part: health alone makes 149 count as
  // hurt where 190 did not.
  step({{.id = id, .hp = 149}});
  EXPECT_TRUE(injuredNow(npcs::npcSnapshot(id)));
  EXPECT_FALSE(injuredNow(npcs::npcSnapshot(gone))) << "not in the snapshot";
  npcs::withNPC(gone, [](npcs::NPC& n) { n.Deceased = true; });
  EXPECT_TRUE(injuredNow(npcs::npcSnapshot(gone)));
}

TEST(StripTriggerQuote, TheTextBetweenTheFirstAndTheLastQuote) {
  // With a single quote mark the first and the last are the same one, so the line comes back
  // whole. Two marks with nothing between give an empty text instead.
  const std::pair<const char*, const char*> cases[] = {
      {"Vic says to you: \"Down!\"", "Down!"},
      {"\"a \"b\" c\" and more", "a \"b\" c"},
      {"one \" only", "one \" only"},
      {"none at all", "none at all"},
      {"\"\"", ""},
  };
  for (const auto& [line, quoted] : cases) EXPECT_EQ(stripTriggerQuote(line), quoted) << line;
}

}  // namespace
}  // namespace corvane::senses::test
