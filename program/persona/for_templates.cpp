/*
 * Answers the template catalogue's questions about people and cars by forwarding them to this
 * area's functions, keeping no state of its own.
 */
#include "program/persona/for_templates.h"

#include "program/persona/familiarity.h"
#include "program/persona/persona_text.h"
#include "program/persona/roles.h"

namespace corvane::persona {
namespace {

class ForTemplates final : public templates::PersonaPort {
 public:
  std::string bioText(const npcs::NPC& npc) override { return persona::bioText(npc); }
  // The template needs to know just whether such a car exists, so the car found is dropped.
  bool nearestCar(const Snapshot& world, bool driven, double radius, const Ped& ped) override {
    return persona::nearestCar(world, driven, radius, ped).has_value();
  }
  std::string postureOf(const Ped& ped) override { return persona::postureOf(ped); }
  double chattiness(const Ped& ped) override { return persona::chattiness(ped); }
  // One flag out of the whole role is passed on.
  bool guardRole(const Ped& ped) override { return roleOf(ped).Guard; }
};

}  // namespace

std::shared_ptr<templates::PersonaPort> forTemplates() { return std::make_shared<ForTemplates>(); }

}  // namespace corvane::persona
