#include "program/persona/install.h"

#include "program/base/log.h"
#include "program/base/startup.h"
#include "program/events/points.h"
#include "program/memory/install.h"
#include "program/npcs/homes.h"
#include "program/npcs/install.h"
#include "program/npcs/npc_points.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/schedule.h"
#include "program/npcs/schedule_write.h"
#include "program/npcs/vision_look.h"
#include "program/persona/bios.h"
#include "program/persona/daily_bio.h"
#include "program/persona/dialect.h"
#include "program/persona/familiarity.h"
#include "program/persona/jobs.h"
#include "program/persona/manner.h"
#include "program/persona/pedfacts.h"
#include "program/persona/pedtype.h"
#include "program/persona/persona_text.h"
#include "program/persona/places.h"
#include "program/persona/points.h"
#include "program/persona/quickbio.h"
#include "program/persona/rapport.h"
#include "program/persona/roles.h"
#include "program/persona/traits.h"
#include "program/speech/install.h"
#include "program/templates/catalogue_points.h"
#include "program/templates/install.h"

namespace corvane::persona {

PersonaPoints& personaPoints() { return part<PersonaPoints>(); }

double drunkChatterOf(std::string_view key) {
  auto& points = personaPoints();
  return points.drunkChatter(key);
}

void install(Program& program) {
  if (!program.firstInstall("persona")) return;
  // The area's points, made now so that the program lists them before anything calls them.
  (void)personaPoints();
  npcs::install(program);
  memory::install(program);
  templates::install(program);
  speech::install(program);

  registerLoader(LoadStep::ResolveModelKeys, "resolveModelKeys", [] {
    resolveModelKeys(programFolder());
    return Result<void>{};
  });
  registerTask("runQuickBios", [](std::stop_token stop) { runQuickBios(stop); });
  registerTask("runDynamicBios", [](std::stop_token stop) { runDynamicBios(stop); });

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


  // Usual days and homes ask the personas about jobs, ages and who knows whom.
  npcs::schedulePoints().familiarity.set([](std::string_view a, std::string_view b) { return familiarity(a, b); });
  auto& days = npcs::scheduleWritePoints();
  days.jobKind.set([](const npcs::NPC& n) { return jobKind(n); });
  days.jobVenue.set([](const npcs::NPC& n, double x, double y) { return jobVenue(x, y, n); });
  days.jobFits.set([](const std::string& kind, const Place& place) { return jobFits(kind, place); });
  days.bioText.set([](const npcs::NPC& n) { return bioText(n); });
  days.scheduleFitsJob.set([](const npcs::NPC& n) { return scheduleFitsJob(n); });
  npcs::homePoints().clampAge.set([](const npcs::NPC& n, std::int64_t age) { return clampAge(age, n); });

  // A new persistent character is named with what its model fixes and gets a biography from its seed.
  auto& look = npcs::lookPoints();
  look.modelTruth.set([](const npcs::NPC& n) { return modelTruth(n); });
  look.writeBio.set([](const std::string& key, const std::string& seed) {
    auto bio = generateBioOpts(key, seed, false);
    if (!bio) logf("bio for {}: {}", npcs::npcName(key), bio.error().message);
    return bio.has_value();
  });

  // A trigger may ask for a new character profile with guidance; a failure is dropped.
  events::eventPoints().updateBio.set([](const std::string& id, const std::string& guidance) {
    (void)generateBioOpts(id, guidance, false);
  });

  auto& catalogue = templates::cataloguePoints();
  catalogue.bioText.set([](const npcs::NPC& n) { return bioText(n); });
  catalogue.nearestCar.set([](const Snapshot& world, bool driven, double radius, const Ped& ped) {
    return nearestCar(world, driven, radius, ped).has_value();
  });
  catalogue.postureOf.set([](const Ped& ped) { return postureOf(ped); });
  catalogue.chattiness.set([](const Ped& ped) { return chattiness(ped); });
  catalogue.guardRole.set([](const Ped& ped) { return roleOf(ped).Guard; });
}

}  // namespace corvane::persona
