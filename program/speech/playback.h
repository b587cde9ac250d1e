#pragma once
// Playing voices: one sound at a time on the default output, in 40 ms blocks whose gains are read again
// for every block and glided inside it, muffled by a one-pole low-pass, and paused while the game is.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/audio.h"
#include "platform/error.h"
#include "program/speech/gains.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

// The audio system the program plays and records through: the platform's unless one was set (tests set
// a memory system). Any task.
std::shared_ptr<platform::AudioSystem> audioSystem();
void setAudioSystem(std::shared_ptr<platform::AudioSystem> system);

// The mixing state of one playback.
struct spatialMixer {
  double left = 0, right = 0, muffle = 0;  // the previous block's targets
  double y = 0;                            // the low-pass filter's state, in sample units
  bool mixed = false;                      // the first block has been mixed
  // Mixes one block of mono samples into interleaved stereo frames (out holds 2 x in.size() values),
  // gliding from the previous block's gains to these.
  void mix(std::span<const std::int16_t> in, const Gains& target, std::span<std::int16_t> out);
};

using GainSource = std::function<Gains()>;
enum class PauseWithGame { No, Yes };

// Plays the clip to its end (or 5 s past its duration plus the time paused); an error when the device
// cannot be opened or a block cannot be queued. The caller's task; one sound at a time.
Result<void> playWave(const PCM& pcm, const GainSource& gains, PauseWithGame pause, std::stop_token stop = {});

// A person's line at its place, re-reading the speaker's gains for every block; on an output error it
// waits the clip's duration instead. An output error is logged ("audio: ...") when it differs from the
// one last told, so a missing device is told once, not with every line; a sound that plays clears it.
void playPositional(const PCM& pcm, std::string_view id, double level, std::stop_token stop = {});

// A clip at a constant gain, not pausing with the game (the dashboard's voice tests); an output error is
// only logged, as for playPositional.
void playTest(const PCM& pcm, double gain, std::stop_token stop = {});

// Notes an output error told elsewhere (the start-up probe): true when it is not the one last told, so
// the caller logs it; the lines that follow do not log it again. Any task.
bool noteOutputFailure(const std::string& message);

}  // namespace corvane::speech
