/*
 * Lets the personas fetch a person's combat note by ID, straight from the fight tracking and
 * without a copy kept here.
 */
#include "program/senses/for_persona.h"

#include "program/senses/combat.h"

namespace corvane::senses {
namespace {

class ForPersona final : public persona::SensesPort {
 public:
  std::string combatNote(std::string_view id) override { return senses::combatNote(id); }
};

}  // namespace

std::shared_ptr<persona::SensesPort> forPersona() { return std::make_shared<ForPersona>(); }

}  // namespace corvane::senses
