#pragma once
// What the triggers need of the speech above them, which queues and plays the spoken lines: a port
// (program/base/port.h) that program/speech/for_events.cpp implements.
#include <string_view>

#include "program/base/fill.h"

namespace corvane::events {

struct SpeechPort {
  static constexpr Fill kFiller = Fill::Speech;
  static constexpr std::string_view kName = "events.SpeechPort";
  virtual ~SpeechPort() = default;

  // Drops every queued line that has not started playing, for a trigger that interrupts (on the records
  // lane, or the model-work lane for a response that asks the model). Absent: nothing.
  virtual void interruptSpeech() {}
};

}  // namespace corvane::events
