#pragma once
// The game process's own sound and nothing else (no other program, not Corvane's own voices), as a
// stream of packets mixed to mono. On Windows the process-loopback capture; elsewhere the stream the
// simulated game writes. One stream is opened, drained and closed on one thread (the capture task's).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/error.h"

namespace corvane::platform {

class GameAudio {
 public:
  virtual ~GameAudio() = default;
  virtual int rate() const = 0;
  virtual int channels() const = 0;
  // Appends every frame waiting now, each the mean of its channels scaled to -1..1 (zeros for a silent
  // packet). An error ends the capture.
  virtual Result<void> drain(std::vector<float>& mono) = 0;
};

// Opens the capture of the process; may wait a few seconds for the system. Errors are the user's
// sentences (the system too old, a step that failed with its code).
Result<std::unique_ptr<GameAudio>> openGameAudio(std::int64_t pid);

}  // namespace corvane::platform
