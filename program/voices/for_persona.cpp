/*
 * Answers the personas' question about age through voices::ageOf, written in full because the
 * override hides the plain name.
 */
#include "program/voices/for_persona.h"

#include "program/voices/matching.h"

namespace corvane::voices {
namespace {

class ForPersona final : public persona::VoicesPort {
 public:
  std::int64_t ageOf(const npcs::NPC& npc) override { return voices::ageOf(npc); }
};

}  // namespace

std::shared_ptr<persona::VoicesPort> forPersona() { return std::make_shared<ForPersona>(); }

}  // namespace corvane::voices
