#pragma once
// What the dialogue engine needs of the game's own voices above it, which know the game's lines of each
// person and transcribe them: a port (program/base/port.h) that program/voices/for_dialogue.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/base/jsonfields.h"
#include "program/base/log.h"
#include "program/dialogue/vanilla_speech.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/npcs/npcstore.h"

namespace corvane::dialogue {

struct VoicesPort {
  static constexpr Fill kFiller = Fill::Voices;
  static constexpr std::string_view kName = "dialogue.VoicesPort";
  virtual ~VoicesPort() = default;

  // A person's own lines in the game's voice, at most n. Called in a reply's task. Absent: none.
  virtual Json voiceLines(const npcs::NPC& /*npc*/, int /*n*/) { return Json::array(); }

  // The player spoke to this person directly: a short recorded reaction at once when the reply will be
  // slow. Called on the player's lines lane. Absent: nothing.
  virtual void bridgeLine(const Snapshot& /*world*/, const npcs::NPC& /*npc*/, const Ped& /*ped*/) {}

  // The two below are called by the line consumer, for the game's speech messages.
  // The program itself made this person say a game line in the last 20 s (true once). Absent: false.
  virtual bool wasGameLine(const std::string& /*id*/) { return false; }
  // A game line for the transcription to write down (or to log as not written down). Absent: the line
  // is logged as not written down at once.
  virtual void vanillaLine(const VanillaPending& line) {
    logf("game line not written down: {} [{}]", npcs::npcName(line.speaker), line.ctx);
  }
};

}  // namespace corvane::dialogue
