#pragma once
// How loud the player spoke: a recording brought to 8 kHz and measured in pieces of 250 ms, for those
// who judge the player's tone from the voice as well as the words.
#include <vector>

#include "program/speech/pcm.h"

namespace corvane::speech {

inline constexpr int kLoudnessRate = 8000;
inline constexpr int kLoudnessPieceMS = 250;

// The loudness of each 250 ms piece of the audio at 8 kHz, in dB below full scale (0 is the loudest,
// -96 silence), rounded to a tenth; a last piece shorter than 250 ms is left out. Empty for audio
// without a rate or shorter than one piece. Any task.
std::vector<double> loudness(const PCM& audio);

}  // namespace corvane::speech
