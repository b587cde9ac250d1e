#pragma once
// An audio system without a sound card: it keeps what was played and records from a given clip, both
// timed by a clock the owner hands in, so that tests hear exactly what the program played and when.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/audio.h"

namespace corvane::platform {

class MemoryAudio final : public AudioSystem {
 public:
  // now: the owner's monotonic time; blocks play and the microphone records at that time's pace.
  using Now = std::function<std::chrono::nanoseconds()>;
  explicit MemoryAudio(Now now);

  struct Playback {
    int rate = 0;
    std::vector<std::int16_t> frames;  // interleaved left/right, in the order submitted
    std::vector<std::size_t> blocks;   // frames of each block submitted
    int pauses = 0;
    bool reset = false;
    bool closed = false;
  };
  // Every output opened so far, oldest first.
  std::vector<Playback> playbacks() const;
  // Outputs and inputs opened so far, and the inputs closed again (a recording that ended).
  int outputsOpened() const;
  int inputsOpened() const;
  int inputsClosed() const;
  // Makes the devices go missing (their open fails as the system's would).
  void setOutputMissing(bool missing);
  void setInputMissing(bool missing);
  // What the microphone hears from the moment it opens, at 16 kHz (silence after its end).
  void setMicrophone(std::vector<std::int16_t> samples);

  std::string name() const override { return "memory"; }
  Result<std::unique_ptr<WaveOutput>> openOutput(int rate) override;
  Result<std::unique_ptr<WaveInput>> openInput() override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace corvane::platform
