#pragma once
// The speech player: the one task that takes queued lines in order, waits for their audio, drops those
// that can no longer be heard, and plays the rest with subtitle, talking state, face and jaw.
#include <stop_token>
#include <string>

#include "program/speech/pcm.h"

namespace corvane::speech {

// The player task, started once at start-up; returns when stop is requested.
void runSpeech(std::stop_token stop);

// The jaw envelope of a clip: one lower-case hexadecimal digit (0 to e) per frame of frameMs, at most
// 1600 frames, relative to the loudest tenth; empty without samples.
std::string jawEnvelope(const PCM* pcm, int frameMs);

// Logs once which output the program plays through, or that there is none.
void logAudioOutput();

}  // namespace corvane::speech
