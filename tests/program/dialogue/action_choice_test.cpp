// The action a reply amounts to, coming along, and the player's car commands through the real pipe
// and bus.
#include "program/dialogue/action_choice.h"

#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/player_lines.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"
#include "tests/program/dialogue/narration_fixture.h"
#include "tests/support/notice_stand_in.h"

namespace corvane::dialogue::test {
namespace {

using corvane::test::waitUntil;

// Agreement takes an invitation in the player's line and an acceptance in the reply, with no
// refusal beside it. "Yeah, but not now." fails despite its "Yeah", and "Yeah, let's go." fails
// after "Nice weather." because nobody was invited. Letter case makes no difference.
TEST(ComingAlong, TheInvitationTheAcceptanceAndNoRefusal) {
  struct Case {
    std::string line, reply;
    bool agreed;
  } cases[] = {
      {"Come with me.", "Yeah, let's go.", true},
      {"Follow me, I know a place", "Right behind you.", true},
      {"lets go inside", "OK", true},
      {"Come with me.", "Yeah, but not now.", false},
      {"Come with me.", "Nah.", false},
      {"Come with me.", "Maybe later, okay?", false},
      {"Nice weather.", "Yeah, let's go.", false},
      {"Walk with me", "Hmm.", false},
      {"COME ALONG", "SURE", true},
      {"welcome", "sure", false},  // "come" inside another word
  };
  // Left at their defaults, so the table above tests the words alone.
  npcs::NPC npc;
  Ped ped;
  for (const auto& c : cases)
    EXPECT_EQ(agreesToComeAlong(c.line, c.reply, npc, ped), c.agreed) << c.line << " / " << c.reply;
  // Each entry sets one flag and is tried with a pair of lines accepted above, so a false answer
  // can come only from that flag.
  struct Who {
    std::string name;
    npcs::NPC npc;
    Ped ped;
  } already[4];
  already[0].npc.Following = true;
  already[1].npc.Police = true;
  already[2].ped.Follower = true;
  already[3].ped.Combat = true;
  for (const auto& w : already) EXPECT_FALSE(agreesToComeAlong("Come with me.", "Yeah, let's go.", w.npc, w.ped));
}

// Backticks, asterisks, spaces and the closing full stop are stripped from the name, and the JSON
// after PARAMS: becomes a map of strings. NONE comes back as an ordinary name, so telling it from
// a real action is left to the caller.
TEST(ChosenAction, TheAnswerIsReadAsAnActionLineElseItsFirstWord) {
  struct Case {
    std::string answer, name;
    std::map<std::string, std::string> params;
  } cases[] = {
      {"`FollowPlayer`.", "FollowPlayer", {}},
      {"  **NONE**  ", "NONE", {}},
      {"GiveItem PARAMS: {\"item\": \"keys\"}", "GiveItem", {{"item", "keys"}}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    ChosenAction chosen = readChosenAction(c.answer);
    EXPECT_EQ(chosen.name, c.name) << c.answer;
    EXPECT_EQ(chosen.params, c.params) << c.answer;
  }
}

class ActionChoice : public NarrationTest {};

TEST_F(ActionChoice, TheActionQuestionGoesToItsRoleWithTheEligibleActions) {
  // The rule answers only a prompt holding this phrase, and its reply carries a backtick pair and
  // a full stop that selectAction has to strip.
  server.addRule({{"api", "chat"}, {"match", "Which ONE of these actions"}, {"reply", "`GoHome`."}});
  npcs::NPC npc = npcs::npcSnapshot(entity(1));
  npc.ID = entity(1);
  npc.Name = "Rosa";
  ChosenAction chosen =
      selectAction("Jason says to you: \"Go home.\"", "Fine, I'm going.", {"GoHome", "FollowPlayer"}, npc);
  EXPECT_EQ(chosen.name, "GoHome");
  auto asked = chatsWith("Which ONE of these actions");
  ASSERT_EQ(asked.size(), 1u);
  std::string prompt = asked[0]["messages"][0]["content"];
  EXPECT_NE(prompt.find("Rosa answered: \"Fine, I'm going.\""), std::string::npos) << prompt;
  // The eligible actions stand one to a line, in the order they were passed.
  EXPECT_NE(prompt.find("GoHome\nFollowPlayer"), std::string::npos) << prompt;
  // A failed call is no action.
  server.setScript({{"rules", {{{"api", "chat"}, {"status", 500}}}}});
  EXPECT_EQ(selectAction("x", "y", {"GoHome"}, npc).name, "");
}

TEST_F(ActionChoice, CarCommandsWorkTheLightsAndWindowsOfThePlayersCar) {
  PipeCommands pipe(program);
  // Without a served pipe, the cases that expect no VEHCTL line could pass for want of any line at
  // all.
  ASSERT_TRUE(pipe.served());
  std::vector<std::string> notices;
  corvane::test::catchNotices(
      [&](std::string_view, std::string_view, std::string_view text) { notices.emplace_back(text); });
  world({person(entity(1), 2, 0)}, {}, corvane::test::SnapPlayer().inVehicle());
  auto events = events::subscribeEvents();
  // An empty sent or event means that none may appear. A bare "/lights" gives off here and a bare
  // "/windows" gives up, while an unknown command or a line without the slash returns false and
  // leaves no trace.
  struct Case {
    std::string line;
    bool command;
    std::string sent, event;
  } cases[] = {
      {"/lights", true, "VEHCTL\tlights_off", "Jason lights off"},
      {"/lights on", true, "VEHCTL\tlights_on", "Jason lights on"},
      {"/headlights ON", true, "VEHCTL\tlights_on", "Jason lights on"},
      {"/windows open", true, "VEHCTL\twindows_down", "Jason put the windows down"},
      {"/window down", true, "VEHCTL\twindows_down", "Jason put the windows down"},
      {"/windows", true, "VEHCTL\twindows_up", "Jason put the windows up"},
      {"/horn", false, "", ""},
      {"lights on", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    testClock().advance(6s);  // past the event's 5 s repeat window
    // Set again after the clock has moved, so that the command works from a world given at the new
    // time.
    world({person(entity(1), 2, 0)}, {}, corvane::test::SnapPlayer().inVehicle());
    EXPECT_EQ(carCommand(c.line), c.command);
    std::vector<std::string> vehctl;
    // Other pipe traffic is passed over, but the whole list is compared below, so a command sent
    // twice fails too.
    for (const auto& line : pipe.take())
      if (line.starts_with("VEHCTL")) vehctl.push_back(line);
    EXPECT_EQ(vehctl, c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
    std::vector<std::string> texts;
    // Empties the queue, so the next case sees only its own events.
    while (auto e = events->tryPop())
      if ((*e)->Type == "player_car_control") texts.push_back((*e)->Text);
    EXPECT_EQ(texts, c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event});
  }
  EXPECT_TRUE(notices.empty());
  // A second command within 5 s is carried out, but makes no second event.
  EXPECT_TRUE(carCommand("/lights on"));
  // The texts would differ, "lights on" and "lights off", yet only one event comes out, so the
  // repeat window does not go by the text. The first of the two still gets its event: the last one
  // in the table came from "/windows", and two cases of 6 s each have passed since.
  EXPECT_TRUE(carCommand("/lights off"));
  int carEvents = 0;
  while (auto e = events->tryPop()) carEvents += (*e)->Type == "player_car_control";
  EXPECT_EQ(carEvents, 1);
}

TEST_F(ActionChoice, OnFootACarCommandIsANoticeAndGoesNoFurther) {
  PipeCommands pipe(program);
  // Needed for the VEHCTL check at the end, which an unserved pipe could satisfy without proving
  // anything.
  ASSERT_TRUE(pipe.served());
  std::vector<std::string> notices;
  corvane::test::catchNotices(
      [&](std::string_view, std::string_view, std::string_view text) { notices.emplace_back(text); });
  world({person(entity(1), 2, 0)});
  // Goes in as typed text through playerSays, not carCommand, to cover the whole road of a
  // player's line. A value comes back even though the command cannot be carried out.
  ASSERT_TRUE(playerSays("", "/lights on", "typed").has_value());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("You're not in a car"), std::string::npos);
  for (const auto& line : pipe.take()) EXPECT_FALSE(line.starts_with("VEHCTL")) << line;
  EXPECT_TRUE(dialogueLog().empty());  // nobody heard it
}

}  // namespace
}  // namespace corvane::dialogue::test
