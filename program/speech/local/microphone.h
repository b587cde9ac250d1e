#pragma once
// Push-to-talk recording: one recording at a time from the default input, 16 kHz mono, at most 30 s.
#include <optional>

#include "platform/error.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

// Opens the microphone and starts recording; nothing when a recording already runs. The error
// "no microphone (waveInOpen failed)" without a device. Any task.
Result<void> micStart();

// Ends the recording and hands over what was recorded (16 kHz, no word timings); none when nothing was
// recording or the samples did not come within 5 s. Any task.
std::optional<PCM> micStop();

}  // namespace corvane::speech
