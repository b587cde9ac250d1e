/*
 * Reduces the person to their Key and asks the phone store's ownTexts with 8; the adapter keeps no
 * state of its own.
 */
#include "program/phone/for_dialogue.h"

#include "program/phone/store.h"

namespace corvane::phone {
namespace {

class ForDialogue final : public dialogue::PhonePort {
 public:
  std::vector<std::string> ownPhoneTexts(const npcs::NPC& npc) override { return ownTexts(npc.Key, 8); }
};

}  // namespace

std::shared_ptr<dialogue::PhonePort> forDialogue() { return std::make_shared<ForDialogue>(); }

}  // namespace corvane::phone
