// A reply's prompt carries what the speaker knows of the world: the built-in entries that fit the
// person and the line, the pack's records and the places around, as the model test server receives it.
#include "tests/program/dialogue/model_fixture.h"

#include "common/joaat.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/player_lines.h"
#include "program/gamedata/data.h"
#include "program/memory/knowledge_entries.h"
#include "program/npcs/replying.h"

namespace corvane::dialogue::test {
namespace {

using corvane::test::waitUntil;

class KnowledgeReply : public ModelDialogueTest {};

TEST_F(KnowledgeReply, TheSpeakersKnowledgeReachesThePrompt) {
  memory::loadKnowledge();
  Place cafe;
  cafe.Name = "Cafe Oye";
  cafe.Category = "Food & Drink";
  cafe.Region = "Vice City";
  cafe.District = "Little Cuba";
  cafe.X = 4;
  addPlaces({cafe});
  const std::string cop = entity(1);
  publish({{.id = cop, .x = 2, .grp = joaat("COP")}});
  server.addRule({{"api", "chat"}, {"reply", "Five bucks.\nTONE: neutral"}});

  ASSERT_TRUE(playerSays(cop, "How much is a coffee?", "api"));
  ASSERT_TRUE(waitUntil([] { return dialogueLog().size() >= 2 && !npcs::speaking(); }));

  auto requests = dialogueRequests();
  ASSERT_FALSE(requests.empty());
  std::string prompt;
  for (const auto& m : requests.back()["messages"]) prompt += m["content"].get<std::string>() + "\n";
  const auto at = prompt.find("### Things you know");
  ASSERT_NE(at, std::string::npos) << prompt;
  const std::string known = prompt.substr(at);
  for (const char* want : {"- Rough prices around here", "- You are a VCPD officer", "- Little Cuba is the heart",
                           "- Places you know around here: Cafe Oye (food & drink, ~right here)."})
    EXPECT_NE(known.find(want), std::string::npos) << want << "\n" << known;
  // Nobody without a keyword of the line knows the drugs, whatever their trade.
  EXPECT_EQ(known.find("Weed is everywhere"), std::string::npos);
}

}  // namespace
}  // namespace corvane::dialogue::test
