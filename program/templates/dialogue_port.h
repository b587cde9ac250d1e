#pragma once
// What the template function catalogue and the actor objects need of the dialogue engine above them,
// which knows what people are doing, the clock and world texts and what was said: a port
// (program/base/port.h) that program/dialogue/for_templates.cpp implements.
//
// Every function may be called from any task rendering a template, many at once, with no lock of ours
// held; the implementation takes its own locks and must not render a template while holding one.
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::templates {

struct DialoguePort {
  static constexpr Fill kFiller = Fill::Dialogue;
  static constexpr std::string_view kName = "templates.DialoguePort";
  virtual ~DialoguePort() = default;

  // At work now. Absent: false.
  virtual bool atWorkNow(const Snapshot& /*world*/, const Ped& /*ped*/) { return false; }
  // What a person is doing, in words (the context texts). Absent: empty.
  virtual std::string pedState(const Ped& /*ped*/) { return {}; }
  // The game clock line (the context texts). Absent: empty.
  virtual std::string clockText(const Snapshot& /*world*/) { return {}; }
  // The estimated temperature for a weather text (the context texts). Absent: empty.
  virtual std::string temperatureText(const Snapshot& /*world*/, const std::string& /*weather*/) { return {}; }
  // The description of the player that world texts hold after "The player: ", from the current snapshot
  // (the context texts). Absent or empty (no snapshot yet): nothing is replaced in the world text.
  virtual std::string playerText() { return {}; }
  // The standard world block; world is null before the first snapshot (the context texts). Absent: empty.
  virtual std::string worldContext(const Snapshot* /*world*/) { return {}; }
  // The people around a speaker, at most max lines ("player": from the player's view, no labels), as the
  // context texts write them. Absent: empty.
  virtual std::string nearbyText(const Snapshot& /*world*/, std::string_view /*speaker*/, int /*max*/) { return {}; }
  // What was said around a person lately, at most max lines (the dialogue log). Absent: empty.
  virtual std::string heardBy(std::string_view /*id*/, int /*max*/) { return {}; }
  // The player asked the person for a number lately (the phone-number guard). Absent: false.
  virtual bool playerAskedForNumber(const npcs::NPC& /*npc*/) { return false; }
};

}  // namespace corvane::templates
