// The points of lower areas that the personas fill, reached the way those areas reach them.
#include <fstream>

#include "program/memory/relations.h"
#include "program/base/port.h"
#include "program/npcs/npclines.h"
#include "program/npcs/schedule_write.h"
#include "program/persona/familiarity.h"
#include "program/persona/rapport.h"
#include "program/persona/reply_vars.h"
#include "program/persona/traits.h"
#include "program/templates/persona_port.h"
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

TEST_F(ModelTest, TheTemplatePointsAnswerFromThePersonas) {
  Ped listener = test::ped("l"), source = test::ped("s");
  source.Veh = true;
  EXPECT_TRUE(isolatedFromPed(listener, source));
  Snapshot world;
  VehInfo parked;
  parked.ID = "v";
  parked.X = 3;
  world.Vehs = {parked};
  EXPECT_TRUE(portOf<templates::PersonaPort>()->nearestCar(world, false, 10, listener));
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

// Writing a usual day asks the personas which work fits the job: a cook is offered the diner only, and a
// builder whom no place of the list suits the job sites around them.
TEST_F(ModelTest, AUsualDayOffersTheWorkThePersonasFitToTheJob) {
  const std::vector<Place> list{test::place("Diner", "Food & Drink", 50, 0), test::place("Mall", "Shops", 70, 0)};
  npcs::NPC cook;
  cook.Key = "c";
  cook.Occupation = "line cook";
  const auto kitchen = npcs::scheduleOptionsIn(list, 0, false, 0, 0, cook);
  ASSERT_TRUE(kitchen.Places.contains("W1")) << kitchen.Text;
  EXPECT_EQ(kitchen.Places.at("W1").Name, "Diner");
  EXPECT_FALSE(kitchen.Places.contains("W2")) << kitchen.Text;
  npcs::NPC builder;
  builder.Key = "b";
  builder.Occupation = "construction worker";
  const auto site = npcs::scheduleOptionsIn(list, 0, false, 12, 34, builder);
  ASSERT_TRUE(site.Places.contains("W1")) << site.Text;
  EXPECT_TRUE(site.Places.at("W1").Name.starts_with("construction job sites around ")) << site.Text;
  EXPECT_FALSE(site.Places.contains("W2")) << site.Text;
}

// Rapport and familiarity read the memory area's relation store once both are installed.
TEST_F(ModelTest, RelationsComeFromTheMemoryAreasStore) {
  const std::string a = test::entity(30);
  EXPECT_EQ(familiarity(a, "player"), 0.0);
  for (int i = 0; i < 6; ++i) (void)memory::bumpRelation(a, "player", "talked", 2, 3);
  memory::Relation stored = memory::getRelation(a, "player");
  ASSERT_GT(stored.Familiarity, 0);
  RelationView view = relationOf(a, "player");
  EXPECT_EQ(view.Level, memory::relationLevel(stored));
  EXPECT_NE(view.Level, "stranger");
  EXPECT_DOUBLE_EQ(view.RelationFamiliarity, stored.Familiarity);
  EXPECT_DOUBLE_EQ(view.Affinity, stored.Affinity);
  EXPECT_GT(familiarity(a, "player"), 0.0);
  EXPECT_EQ(familiarity(a, "player"), familiarityOfLevel(view.Level));
}

// The rapport notes read the relation store: a stranger the player gets on with may offer their number,
// and once numbers are exchanged the notes stop.
TEST_F(ModelTest, RapportNotesFollowTheRelationStore) {
  updateConfig([](Config& c) { c.PersistFriends = false; });
  see(test::facts(test::entity(40)));
  npcs::NPC npc = npcs::npcSnapshot(test::entity(40));
  const std::string id = test::entity(40);
  auto notes = rapportNote(id, "player", "hey", npc);
  ASSERT_FALSE(notes.empty());
  EXPECT_TRUE(notes.back().starts_with("If they ask for your phone number now, it's too soon")) << notes.back();
  (void)memory::bumpRelation(npc.Key, "player", "got on well", 4, 25);
  notes = rapportNote(id, "player", "hey", npc);
  EXPECT_TRUE(notes.back().starts_with("You like them enough")) << notes.back();
  memory::setContact(npc.Key);
  EXPECT_TRUE(rapportNote(id, "player", "hey", npc).empty());
}

// A reply's prompt asks the personas who the speaker is and how they talk.
TEST_F(ModelTest, AReplyPromptCarriesThePersona) {
  see(test::facts(test::entity(2)));
  npcs::NPC npc = npcs::npcSnapshot(test::entity(2));
  Ped ped = test::ped(test::entity(2));
  Json vars = replyVariables(test::entity(2), "player", npc, &ped);
  EXPECT_EQ(vars["TraitsLens"], traitsLens(12, npc));
  EXPECT_FALSE(vars["TraitsLens"].get<std::string>().empty());
  EXPECT_EQ(vars["Familiarity"], familiarityText(test::entity(2), "player"));
  EXPECT_EQ(vars["TalkStyle"], talkStyle(npc));
  EXPECT_TRUE(vars.contains("PlaceMood"));
  EXPECT_FALSE(replyVariables(test::entity(2), "player", npc, nullptr).contains("PlaceMood"));
}

}  // namespace
}  // namespace corvane::persona
