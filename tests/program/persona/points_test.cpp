// The points of lower areas that the personas fill, reached the way those areas reach them.
#include <fstream>

#include "program/dialogue/points.h"
#include "program/npcs/npclines.h"
#include "program/persona/traits.h"
#include "program/templates/catalogue_points.h"
#include "program/templates/prompts.h"
#include "tests/program/persona/model_fixture.h"

namespace corvane::persona {
namespace {

using test::ModelTest;

TEST_F(ModelTest, APromptSeesThePersonaTextOfAPersonOfTheStore) {
  see(test::facts(test::entity(1)));
  npcs::withNPC(test::entity(1), [](npcs::NPC& n) {
    n.Name = "Rosa";
    n.Quick = npcs::QuickBio{};
    n.Quick->Occupation = "juice stand owner";
  });
  test::publishWorld({test::ped(test::entity(1))});
  std::ofstream(folder / "prompts" / "persona_check.prompt") << "{{ get_bio(npc_id) }}";
  std::string text = templates::renderPrompt("persona_check", Json{{"NpcID", test::entity(1)}});
  EXPECT_TRUE(text.starts_with("## Rosa\n")) << text;
  EXPECT_NE(text.find("### Occupation\njuice stand owner"), std::string::npos) << text;
}

TEST_F(ModelTest, TheDialogueAndTemplatePointsAnswerFromThePersonas) {
  auto& catalogue = templates::cataloguePoints();
  auto& dialogue = dialogue::dialoguePoints();
  Ped listener = test::ped("l"), source = test::ped("s");
  source.Veh = true;
  EXPECT_TRUE(dialogue.isolatedFromPed(listener, source));
  Snapshot world;
  VehInfo parked;
  parked.ID = "v";
  parked.X = 3;
  world.Vehs = {parked};
  EXPECT_TRUE(catalogue.nearestCar(world, false, 10, listener));
}

TEST_F(ModelTest, ASexualityNoteReachesThePersonaParagraph) {
  see(test::facts(test::entity(2), false));
  npcs::withNPC(test::entity(2), [](npcs::NPC& n) {
    n.Age = 30;
    n.Occupation = "club dancer";
    n.Police = false;
    for (const auto& d : traitDefs()) n.TraitVals[d.Key] = 0;
  });
  npcs::NPC n = npcs::npcSnapshot(test::entity(2));
  EXPECT_NE(npcs::describePersona(n).find("Sexual undertones run through how you talk"), std::string::npos)
      << npcs::describePersona(n);
}

}  // namespace
}  // namespace corvane::persona
