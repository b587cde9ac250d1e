#pragma once
// What the actor objects and the dashboard's people rows need of the voices above them, which pick the
// voice a person speaks with: a port (program/base/port.h) that program/voices/for_templates.cpp
// implements.
//
// Called from any task rendering a template or serving the dashboard, many at once, with no lock of
// ours held.
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/npcs/npc.h"
#include "program/npcs/npclines.h"

namespace corvane::templates {

struct VoicesPort {
  static constexpr Fill kFiller = Fill::Voices;
  static constexpr std::string_view kName = "templates.VoicesPort";
  virtual ~VoicesPort() = default;

  // The voice a person speaks with now. Absent: the stock voice (voiceFor).
  virtual std::string effectiveVoice(const npcs::NPC& npc) { return npcs::voiceFor(npc); }
};

}  // namespace corvane::templates
