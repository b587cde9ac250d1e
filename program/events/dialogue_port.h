#pragma once
// What the event bus and its triggers need of the dialogue engine above them, which narrates, speaks
// turns and keeps the dialogue log: a port (program/base/port.h) that program/dialogue/for_events.cpp
// implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"
#include "program/events/event.h"

namespace corvane::events {

struct DialoguePort {
  static constexpr Fill kFiller = Fill::Dialogue;
  static constexpr std::string_view kName = "events.DialoguePort";
  virtual ~DialoguePort() = default;

  // Big events, both called in the big event's work on the model-work lane.
  // Speaks about the event; may wait for the model. Absent: nothing.
  virtual void narrate(const Event& /*event*/) {}
  // Queues the closest witness's reaction turn. Absent: nothing.
  virtual void witnessReaction(const Event& /*event*/) {}

  // A trigger's responses, on the records lane, or on the model-work lane for a response that asks the
  // model. Each answers whether it was done; absent, the response fails with "... isn't available yet".
  // An urgent speech turn keyed key in which speaker answers the player, prompted by text.
  virtual bool speakTrigger(const std::string& /*speaker*/, const std::string& /*key*/, const std::string& /*text*/) {
    return false;
  }
  // The player character says a line (the whole road of a player line), from source.
  virtual bool playerSays(const std::string& /*line*/, const std::string& /*source*/) { return false; }
  // The narrator speaks content about originator and target, with a priority and a turn key.
  virtual bool directNarration(const std::string& /*content*/, const std::string& /*originator*/,
                               const std::string& /*target*/, int /*priority*/, const std::string& /*key*/) {
    return false;
  }
  // A line of the dialogue log (speaker, target, text, source), a side-line of a response. Absent: not
  // logged.
  virtual void addDialogue(const std::string& /*speaker*/, const std::string& /*target*/, const std::string& /*text*/,
                           const std::string& /*source*/) {}
};

}  // namespace corvane::events
