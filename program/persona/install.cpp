#include "program/persona/install.h"

#include "program/base/startup.h"
#include "program/dialogue/install.h"
#include "program/dialogue/points.h"
#include "program/npcs/install.h"
#include "program/npcs/npchooks.h"
#include "program/persona/daily_bio.h"
#include "program/persona/familiarity.h"
#include "program/persona/manner.h"
#include "program/persona/pedfacts.h"
#include "program/persona/pedtype.h"
#include "program/persona/persona_text.h"
#include "program/persona/places.h"
#include "program/persona/points.h"
#include "program/persona/quickbio.h"
#include "program/persona/roles.h"
#include "program/persona/traits.h"
#include "program/templates/catalogue_points.h"
#include "program/templates/install.h"

namespace corvane::persona {

PersonaPoints& personaPoints() { return part<PersonaPoints>(); }

double drunkChatterOf(std::string_view key) {
  auto& points = personaPoints();
  return points.drunkChatter.isSet() ? points.drunkChatter(key) : 1.0;
}

void install(Program& program) {
  if (!program.firstInstall("persona")) return;
  npcs::install(program);
  templates::install(program);
  dialogue::install(program);

  registerLoader(LoadStep::ResolveModelKeys, "resolveModelKeys", [] {
    resolveModelKeys(programFolder());
    return Result<void>{};
  });
  registerTask(TaskSlot::RunQuickBios, "runQuickBios", [](std::stop_token stop) { runQuickBios(stop); });
  registerTask(TaskSlot::RunDynamicBios, "runDynamicBios", [](std::stop_token stop) { runDynamicBios(stop); });

  // The store's observation of each snapshot, under the store lock.
  auto& npc = npcs::npcPoints();
  npc.modelNameFor.set([](const std::string& key) { return modelNameFor(key); });
  npc.pedTypeText.set([](const std::string& name, bool male, const std::string& group, std::int64_t pop) {
    return pedTypeText(name, male, group, pop);
  });
  npc.noteFirstSeen.set([](npcs::NPC& n, const npcs::PedFacts& ped) { noteFirstSeen(n, ped); });
  npc.fitToModel.set([](npcs::NPC& n) { fitToModel(n); });
  npc.enforceModelJob.set([](npcs::NPC& n) { enforceModelJob(n); });
  npc.traitsLens.set([](int count, const npcs::NPC& n) { return traitsLens(count, n); });
  npc.sexualNote.set([](const npcs::NPC& n) { return sexualNote(n); });

  auto& catalogue = templates::cataloguePoints();
  catalogue.bioText.set([](const npcs::NPC& n) { return bioText(n); });
  catalogue.nearestCar.set([](const Snapshot& world, bool driven, double radius, const Ped& ped) {
    return nearestCar(world, driven, radius, ped).has_value();
  });
  catalogue.postureOf.set([](const Ped& ped) { return postureOf(ped); });
  catalogue.chattiness.set([](const Ped& ped) { return chattiness(ped); });
  catalogue.guardRole.set([](const Ped& ped) { return roleOf(ped).Guard; });

  auto& dialogue = dialogue::dialoguePoints();
  dialogue.familiarity.set([](const std::string& a, const std::string& b) { return familiarity(a, b); });
  dialogue.chattiness.set([](const Ped& ped) { return chattiness(ped); });
  dialogue.isolatedFromPed.set([](const Ped& listener, const Ped& source) { return isolatedFromPed(listener, source); });
  // Companions are not built yet: "out together" comes from the dialogue engine's point when it is filled.
  personaPoints().isTogether.set([](std::string_view a, std::string_view b) {
    return dialogue::dialoguePoints().isTogether(std::string(a), std::string(b));
  });
}

}  // namespace corvane::persona
