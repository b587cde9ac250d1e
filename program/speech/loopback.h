#pragma once
// The capture of the game's own audio: a task of its own keeps the last 40 s of the game's sound, mixed
// to mono, in a ring, from which the harvest cuts the span of a line the game's people said. Started
// when something needs it, stopped when nothing does and when a new game process connects. One mutex,
// the capture mutex, guards the ring and the running state.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/error.h"
#include "program/base/clock.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

inline constexpr int kCaptureSeconds = 40;

// The ring of captured samples. Plain data: the capture mutex guards it in the program.
struct CaptureRing {
  int Rate = 0;
  std::vector<float> Samples;  // Rate * 40 entries once started
  std::size_t Write = 0;       // the next index written
  std::uint64_t Total = 0;     // samples written since the start
  SystemTime LastWrite{};      // when the newest packet arrived
};
// Makes the ring anew for a capture at that rate.
void resetRing(CaptureRing& ring, int rate);
// Writes one packet's frames at the write position (wrapping) and notes the time.
void writeRing(CaptureRing& ring, const std::vector<float>& frames, SystemTime at);
// The span from..to as 16-bit mono at the capture rate, measured back from the newest packet; none when
// the span was not captured (further back than the ring or the capture's start, or nothing written).
std::optional<PCM> clipRing(const CaptureRing& ring, SystemTime from, SystemTime to);

// Starts the capture unless it runs; waits up to 1.5 s for a start error and returns it. Any task.
Result<void> loopbackStart();
// Asks the capture to end. Any task.
void loopbackStop();
bool loopbackRunning();
// The span cut from the capture (see clipRing). Any task.
std::optional<PCM> loopbackClip(SystemTime from, SystemTime to);

}  // namespace corvane::speech
