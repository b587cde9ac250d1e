/*
 * Forwards the actions' calls to the errand and encounter functions, adding no state of its own.
 */
#include "program/phone/for_actions.h"

#include "program/phone/encounters.h"
#include "program/phone/errands.h"

namespace corvane::phone {
namespace {

class ForActions final : public actions::PhonePort {
 public:
  // The phone:: prefix is needed; without it the method would find itself instead of the free
  // function.
  void localUntil(const std::string& endTime, const npcs::NPC& person) override { phone::localUntil(endTime, person); }
  bool playerAskedRecently(const std::string& id, Duration within) override {
    return phone::playerAskedRecently(id, within);
  }
};

}  // namespace

std::shared_ptr<actions::PhonePort> forActions() { return std::make_shared<ForActions>(); }

}  // namespace corvane::phone
