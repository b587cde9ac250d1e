#pragma once
// What the dialogue engine needs of the player's phone above it, which keeps the texts: a port
// (program/base/port.h) that program/phone/for_dialogue.cpp implements.
#include <string>
#include <string_view>
#include <vector>

#include "program/base/fill.h"
#include "program/npcs/npc.h"

namespace corvane::dialogue {

struct PhonePort {
  static constexpr Fill kFiller = Fill::Phone;
  static constexpr std::string_view kName = "dialogue.PhonePort";
  virtual ~PhonePort() = default;

  // The person's own newest texts on the player's phone, newest first, at most 8. Called in a reply's
  // task. Absent: none.
  virtual std::vector<std::string> ownPhoneTexts(const npcs::NPC& /*npc*/) { return {}; }
};

}  // namespace corvane::dialogue
