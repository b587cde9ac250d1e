#pragma once
// The speech's side of the event bus's port.
#include <memory>

#include "program/events/speech_port.h"

namespace corvane::speech {

// What the speech answers the event bus, for the speech's install to set.
std::shared_ptr<events::SpeechPort> forEvents();

}  // namespace corvane::speech
