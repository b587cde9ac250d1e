// The game's own lines in place of synthesis and the bridge barks: the phrase rules with "short" and
// "all", the once-only answer of wasGameLine, and the barks with their 180 s greeting rule.
#include "program/voices/game_lines.h"

#include <gtest/gtest.h>

#include "program/config/config.h"
#include "tests/program/voices/voices_fixture.h"

namespace corvane::voices::test {
namespace {

using namespace std::chrono_literals;

// The fixture adds nothing to VoicesTest. The tests move its clock by hand with advance(), so gaps
// of minutes cost no real time.
class GameLines : public VoicesTest {};

TEST_F(GameLines, PhraseRulesGiveTheirContextsByMode) {
  struct Case {
    // An empty want means that no game line takes the text's place. Several texts appear twice
    // with only the mode or the tone changed, to show which of the two decides: the long thanks
    // gives nothing under "short" but GENERIC_THANKS under "all", and the long warning about the
    // car turns from an insult to CHAT_STATE when the tone goes from angry to neutral.
    std::string mode, text, tone, want;
  } cases[] = {
      {"short", "Hey man!", "neutral", "GENERIC_HI"},
      {"short", "Thanks, I really appreciate everything you did for me today, honestly", "neutral", ""},
      {"all", "Thanks, I really appreciate everything you did for me today, honestly", "neutral", "GENERIC_THANKS"},
      {"short", "How are you doing?", "neutral", "GENERIC_HOWS_IT_GOING"},
      {"short", "hello there my good old friend", "neutral", ""},  // more than 14 characters after the greeting
      {"short", "  Nope!  ", "neutral", "GENERIC_NO"},
      {"short", "okay.", "neutral", "GENERIC_YES"},
      {"short", "Oh god, please don't", "scared", "GENERIC_FRIGHTENED_HIGH"},
      {"short", "Screw you, buddy", "angry", "GENERIC_INSULT_HIGH"},
      {"short", "I lost my keys again, damn!", "neutral", "GENERIC_CURSE_HIGH"},
      {"short", "The weather is nice", "happy", ""},
      {"all", "I have told you a hundred times to stay away from my car and my family", "angry", "GENERIC_INSULT_HIGH"},
      {"all", "I have told you a hundred times to stay away from my car and my family", "neutral", "CHAT_STATE"},
      {"all", "What a lovely evening for a long walk along the river with you", "happy", "GENERIC_HOWS_IT_GOING"},
      {"all", "Something is moving in the dark over there behind the old warehouse", "scared",
       "GENERIC_FRIGHTENED_HIGH"},
      {"off", "Hey man!", "neutral", ""},
      {"", "Hey man!", "neutral", ""},
  };
  for (const auto& c : cases) {
    // gameLineFor takes no mode argument, so each case has to set it in the config before asking.
    updateConfig([&](Config& config) { config.GameLines = c.mode; });
    EXPECT_EQ(gameLineFor(c.text, c.tone), c.want) << c.mode << ": " << c.text;
  }
}

TEST_F(GameLines, TheRequestIsAnsweredOnceAndOnlyWhileFresh) {
  expectGameLine("A1");
  // Asking about another id must leave the request for A1 pending, which the check after 19 s
  // relies on.
  EXPECT_FALSE(wasGameLine("B2"));
  advance(19s);
  EXPECT_TRUE(wasGameLine("A1"));
  // The first yes used the request up, so the same id now gets no.
  EXPECT_FALSE(wasGameLine("A1"));
  expectGameLine("A1");
  // The limit is exclusive: 19 s was still fresh, exactly 20 s is too old.
  advance(20s);
  EXPECT_FALSE(wasGameLine("A1"));
}

// Every ped gets the same ID. The greeting gap still runs separately for each person in the tests
// below, because it follows the NPC record and not the ped.
Ped pedOf(std::int64_t rel, bool combat, bool flee) {
  Ped p;
  p.ID = "P1";
  p.Rel = rel;
  p.Combat = combat;
  p.Flee = flee;
  return p;
}

TEST_F(GameLines, BarksFollowThePersonsStateAndTheGreetingGap) {
  const SystemTime now = clock.now();
  Snapshot calm, armed;
  armed.PlayerState.Armed = true;
  struct Case {
    const Snapshot* world;
    Ped ped;
    // When the person was last bridged, or nullopt for never. The state cases use 1 s ago, so a
    // greeting is ruled out and the bark can only come from the state. The gap must be exceeded:
    // 181 s greets, exactly 180 s does not.
    std::optional<SystemTime> previous;
    std::string want;
  } cases[] = {
      {&calm, pedOf(4, false, false), now - 1s, "GENERIC_CURSE_MED"},
      {&calm, pedOf(0, true, false), now - 1s, "GENERIC_CURSE_MED"},
      {&calm, pedOf(0, false, true), now - 1s, "GENERIC_FRIGHTENED_MED"},
      {&armed, pedOf(0, false, false), now - 1s, "GENERIC_SHOCKED_MED"},
      {&calm, pedOf(0, false, false), std::nullopt, "GENERIC_HI"},
      {&calm, pedOf(0, false, false), now - 181s, "GENERIC_HI"},
      {&calm, pedOf(0, false, false), now - 180s, ""},
      {&calm, pedOf(3, false, false), now - 120s, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(bridgeBark(*c.world, c.ped, c.previous, now), c.want) << c.want;
}

TEST_F(GameLines, TheGreetingCountStartsAgainAtEachBridge) {
  SessionCapture session;
  updateConfig([](Config& c) {
    c.BridgeLines = true;
    // With bridges on, the engine matters too: under "windows" no bark is made, as the last test
    // shows.
    c.TTSEngine = "off";
  });
  npcs::NPC npc = person("npc:bridge", "Vera", false, 30, "calm");
  Snapshot world;
  Ped ped = pedOf(0, false, false);
  bridgeLine(world, npc, ped);
  advance(120s);
  bridgeLine(world, npc, ped);
  advance(120s);
  bridgeLine(world, npc, ped);  // 240 s after the first, 120 s after the second
  // The silent bridge at 240 s restarted the count, so this call at 421 s is 181 s after it and
  // greets again.
  advance(181s);
  bridgeLine(world, npc, ped);
  Ped protectedPed = ped;
  // The 200 s gap alone would allow a greeting, so only the protected flag keeps this call silent.
  protectedPed.Prot = true;
  advance(200s);
  bridgeLine(world, npc, protectedPed);
  EXPECT_EQ(session.of("turn"),
            (std::vector<std::string>{"Vera: bridge line GENERIC_HI", "Vera: bridge line GENERIC_HI"}));
}

// A long session addresses hundreds of people; the bridge keeps the times of the last three minutes only,
// and greets as before.
TEST_F(GameLines, BridgeTimesAreKeptForTheGreetingGapOnly) {
  SessionCapture session;
  updateConfig([](Config& c) {
    c.BridgeLines = true;
    c.TTSEngine = "off";
  });
  Snapshot world;
  const Ped ped = pedOf(0, false, false);
  for (int i = 0; i < 300; ++i) {
    // A new key each time makes everyone a first meeting, so all 300 are greeted although they
    // come 10 s apart.
    bridgeLine(world, person("npc:passer-" + std::to_string(i), "P" + std::to_string(i), false, 30, "calm"), ped);
    advance(10s);
  }
  // The last call is at 2990 s. Times up to 180 s old then run from 2810 to 2990 s in steps of 10,
  // which makes 19.
  EXPECT_LE(bridgeTimesKept(), 19u);
  EXPECT_EQ(session.of("turn").size(), 300u);
  // Someone addressed again within the gap is not greeted twice.
  bridgeLine(world, person("npc:passer-299", "P299", false, 30, "calm"), ped);
  // The last person was bridged 10 s earlier, so that time must have survived the pruning.
  EXPECT_EQ(session.of("turn").size(), 300u);
}

TEST_F(GameLines, NoBarkWhileTheReplyIsQuickOrBridgesAreOff) {
  SessionCapture session;
  npcs::NPC npc = person("npc:quick", "Sam", true, 40, "calm");
  Snapshot world;
  updateConfig([](Config& c) { c.TTSEngine = "off"; });
  // Relationship 4 barks whatever the greeting gap, so the silence here and below comes from the
  // settings alone.
  bridgeLine(world, npc, pedOf(4, false, false));  // bridge_lines is off by default
  updateConfig([](Config& c) {
    c.BridgeLines = true;
    c.TTSEngine = "windows";
  });
  bridgeLine(world, npc, pedOf(4, false, false));
  EXPECT_TRUE(session.of("turn").empty());
}

}  // namespace
}  // namespace corvane::voices::test
