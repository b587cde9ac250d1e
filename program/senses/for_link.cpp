/*
 * Hands a ragdoll message of the game link on to the player state's notes, with the time and the
 * person swapped into noteRagdoll's order.
 */
#include "program/senses/for_link.h"

#include "program/senses/player_state.h"

namespace corvane::senses {
namespace {

class ForLink final : public link::SensesPort {
 public:
  void ragdoll(const Ped& person, SystemTime at) override { noteRagdoll(at, person); }
};

}  // namespace

std::shared_ptr<link::SensesPort> forLink() { return std::make_shared<ForLink>(); }

}  // namespace corvane::senses
