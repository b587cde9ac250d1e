#pragma once
// Mono 16-bit audio with its rate and word timings: the unit passed between synthesis, effects,
// playback, the microphone and speech-to-text. A PCM is not changed after it has been handed on.
#include <cstdint>
#include <vector>

#include "program/speech/face.h"

namespace corvane::speech {

struct PCM {
  int Rate = 0;
  std::vector<std::int16_t> Data;
  std::vector<WordTime> Words;

  // Seconds; 0 when the rate is 0.
  double duration() const { return Rate > 0 ? static_cast<double>(Data.size()) / Rate : 0.0; }
};

}  // namespace corvane::speech
