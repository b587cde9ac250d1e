#pragma once
// What the NPC store, and the speech under the dialogue, need of the dialogue engine above them, which
// knows who can hear the player: a port (program/base/port.h) that program/dialogue/for_npcs.cpp
// implements.
#include <string_view>
#include <vector>

#include "program/base/fill.h"
#include "program/link/snapshot.h"

namespace corvane::npcs {

struct DialoguePort {
  static constexpr Fill kFiller = Fill::Dialogue;
  static constexpr std::string_view kName = "npcs.DialoguePort";
  virtual ~DialoguePort() = default;

  // The living people within earshot of the player, the speaker excluded, nearest first, at most n.
  // Called in a reply's task, on the shared pool (a name heard) and by push-to-talk's transcription.
  // Absent: nobody.
  virtual std::vector<Ped> earshot(const Snapshot& /*world*/, int /*n*/, std::string_view /*speaker*/) { return {}; }
};

}  // namespace corvane::npcs
