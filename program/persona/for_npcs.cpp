/*
 * Answers the NPC store's questions about personas by forwarding them to the free functions of
 * this area, so the store depends on the port's interface alone. The object holds no state.
 * Besides forwarding, it reorders some arguments and reduces the result of writing a biography to
 * a yes or no.
 */
#include "program/persona/for_npcs.h"

#include "program/base/log.h"
#include "program/npcs/npcstore.h"
#include "program/persona/bios.h"
#include "program/persona/familiarity.h"
#include "program/persona/jobs.h"
#include "program/persona/manner.h"
#include "program/persona/pedfacts.h"
#include "program/persona/pedtype.h"
#include "program/persona/persona_text.h"
#include "program/persona/places.h"
#include "program/persona/traits.h"

namespace corvane::persona {
namespace {

// The persona:: prefix on the calls is needed: inside the class a bare name finds the method
// itself, which would call itself without end or fail to compile where the arguments differ.
class ForNpcs final : public npcs::PersonaPort {
 public:
  std::string modelNameFor(const std::string& modelKey) override { return persona::modelNameFor(modelKey); }
  std::string pedTypeText(const std::string& modelName, bool male, const std::string& group,
                          std::int64_t popType) override {
    return persona::pedTypeText(modelName, male, group, popType);
  }
  void noteFirstSeen(npcs::NPC& npc, const npcs::PedFacts& ped) override { persona::noteFirstSeen(npc, ped); }
  void fitToModel(npcs::NPC& npc) override { persona::fitToModel(npc); }
  void enforceModelJob(npcs::NPC& npc) override { (void)persona::enforceModelJob(npc); }
  std::string traitsLens(int count, const npcs::NPC& npc) override { return persona::traitsLens(count, npc); }
  std::string sexualNote(const npcs::NPC& npc) override { return persona::sexualNote(npc); }
  double familiarity(std::string_view a, std::string_view b) override { return persona::familiarity(a, b); }
  std::string jobKind(const npcs::NPC& npc) override { return persona::jobKind(npc); }
  // The port passes the person first, while the function behind it takes the coordinates first.
  std::optional<Place> jobVenue(const npcs::NPC& npc, double x, double y) override {
    return persona::jobVenue(x, y, npc);
  }
  bool jobFits(const std::string& jobKind, const Place& place) override { return persona::jobFits(jobKind, place); }
  std::string bioText(const npcs::NPC& npc) override { return persona::bioText(npc); }
  bool scheduleFitsJob(const npcs::NPC& npc) override { return persona::scheduleFitsJob(npc); }
  std::string modelTruth(const npcs::NPC& npc) override { return persona::modelTruth(npc); }
  // The two arguments change places here as well.
  std::int64_t clampAge(const npcs::NPC& npc, std::int64_t age) override { return persona::clampAge(age, npc); }
  // The store learns just whether it worked, so the reason for a failure is logged here before it
  // is lost.
  bool writeBio(const std::string& key, const std::string& seed) override {
    auto bio = generateBioOpts(key, seed, false);
    if (!bio) logf("bio for {}: {}", npcs::npcName(key), bio.error().message);
    return bio.has_value();
  }
};

}  // namespace

std::shared_ptr<npcs::PersonaPort> forNpcs() { return std::make_shared<ForNpcs>(); }

}  // namespace corvane::persona
