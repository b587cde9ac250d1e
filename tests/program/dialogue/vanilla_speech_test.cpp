// The game's own speech: context names and labels, the overhead subtitle and the hand-over.
#include "tests/program/dialogue/dialogue_fixture.h"

#include "common/joaat.h"
#include "program/dialogue/vanilla_speech.h"
#include "tests/program/dialogue/stand_ins.h"

namespace corvane::dialogue::test {
namespace {

// The rows show how names are split: a capital after a small letter starts a word, and so does a
// letter after a digit ("N1N" gives "n1 n"), but not a digit after a letter ("agitated2") nor a
// capital within a run of them ("fxintro"). Names in capitals are conversations, those in mixed
// case single lines.
TEST(VanillaContexts, DescriptionsFollowTheNamingRules) {
  struct Case {
    std::string name, description;
  } cases[] = {
      {"RIFF_DUO_ON_BREAK_N1N", "ambient conversation: riff duo on break n1 n"},
      {"MobilePhoneConvAgitatedFXIntro", "ambient conversation line: mobile phone conv agitated fxintro"},
      {"MOBILE_PHONE_AGITATED2", "ambient conversation: mobile phone agitated2 [emotional]"},
      {"VEHICLE_BANTER_FLOW_ROMANTIC_CONVO",
       "ambient conversation: vehicle banter flow romantic convo [invehicle, blackmail, relromantic]"},
      {"VEHICLE_BANTER_FLOW_COOL_CONVO",
       "ambient conversation: vehicle banter flow cool convo [invehicle, destructive, cool]"},
      {"TOPIC_GROUP_CHAT_CONSPIRACIES", "ambient conversation: group small talk"},
      {"Group_Conspiracies_Responder", "ambient conversation line: group small talk (answering)"},
  };
  for (const auto& c : cases) EXPECT_EQ(gameSpeechDescription(c.name), c.description);
  EXPECT_EQ(gameSpeechContextNames().size(), 425u);
  EXPECT_EQ(contextDescriptions().size(), 485u);
  // These totals guard the rules over the whole table, so a change to one rule that shifts
  // descriptions not listed above still shows up here.
  int tagged = 0, starting = 0, answering = 0;
  for (const auto& [name, description] : contextDescriptions()) {
    if (description.ends_with("]")) ++tagged;
    if (description.ends_with("(starting)")) ++starting;
    if (description.ends_with("(answering)")) ++answering;
  }
  EXPECT_EQ(tagged, 45);
  EXPECT_EQ(starting, 94);
  EXPECT_EQ(answering, 59);
}

TEST(VanillaContexts, HashesToLabels) {
  EXPECT_EQ(vanillaContext(joaat("generic_hi")), (std::pair<std::string, std::string>{"GENERIC_HI", "says hi"}));
  // Hash 0 means no context and gives an empty name; an unknown hash gives its hexadecimal form as
  // the name. Both share one general label.
  EXPECT_EQ(vanillaContext(0), (std::pair<std::string, std::string>{"", "says something (game line)"}));
  EXPECT_EQ(vanillaContext(0xDEADBEEF),
            (std::pair<std::string, std::string>{"0xDEADBEEF", "says something (game line)"}));
}

class VanillaSpeech : public DialogueTest {};

TEST_F(VanillaSpeech, KnownLinesShowOverheadAndEveryLineIsHandedOn) {
  std::vector<std::string> shown;
  std::vector<VanillaPending> handed;
  replacePort<UiStandIn>().overhead = [&](const std::string& id, const std::string&, const std::string& text,
                                          std::uint32_t colour) {
    shown.push_back(fmt::format("{} {} {:08x}", id, text, colour));
  };
  replacePort<VoicesStandIn>().vanilla = [&](const VanillaPending& line) { handed.push_back(line); };
  std::string id = entity(5);
  // Of these three calls only the first is shown overhead: the second has no known context and the
  // third is the player's. The last argument marks the player, whose line is handed on as "player"
  // whatever id was passed.
  onVanillaSpeech(id, joaat("generic_bye"), false);
  onVanillaSpeech(id, 0, false);
  onVanillaSpeech("ignored", joaat("generic_hi"), true);
  EXPECT_EQ(shown, (std::vector<std::string>{id + " (says bye) bfbfbfff"}));
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_EQ(handed[0].ctx, "GENERIC_BYE");
  EXPECT_EQ(handed[1].text, "(says something (game line))");
  EXPECT_EQ(handed[2].speaker, "player");
  // With logging off the line is not handed on either, so the count stays at 3.
  updateConfig([](Config& c) { c.LogVanillaSpeech = false; });
  onVanillaSpeech(id, joaat("generic_bye"), false);
  EXPECT_EQ(handed.size(), 3u);
}

}  // namespace
}  // namespace corvane::dialogue::test
