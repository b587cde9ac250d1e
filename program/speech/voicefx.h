#pragma once
// Game-voice effects: a synthesised line made to sit in the scene the way the game's own dialogue
// sounds (band limits, drive for shouting, a compressor, loudness matched to the game's dialogue, a room,
// car or street reverberation and, outdoors, a faint slap echo), more of it the farther the speaker.
#include <string_view>

#include "program/link/snapshot.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

// One second-order filter, direct form I, coefficients normalised so that a0 = 1.
struct biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double process(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The audio-cookbook high-pass ("hp") or low-pass ("lp") at a frequency and Q.
biquad newBiquad(std::string_view kind, double rate, double frequency, double q);

// 0 up to 1.5 m between speaker and player, 1 from 10 m; 1 without a snapshot or the speaker in it.
double fxAmount(const SnapshotPtr& world, std::string_view id);

// The effect chain for a speaker and volume class: the environment ("outdoor", "indoor", "cabin"), the
// drive, high-pass and echo of the class, and the closeness to the player.
PCM gameVoiceFXFor(const PCM& pcm, std::string_view id, std::string_view volumeClass);

// The chain itself; the input unchanged when it has no samples or a rate below 8000. drive above 1 adds
// the soft drive; a high-pass not above 0 is 110 Hz.
PCM gameVoiceFXOpt(const PCM& pcm, std::string_view environment, double drive, double highPass, double echoLevel,
                   double closeness);

}  // namespace corvane::speech
