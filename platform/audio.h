#pragma once
// Sound output and the microphone, in the shape of the Windows wave interface: an output plays stereo
// 16-bit blocks that the caller fills and then polls until each is done; an input records 16 kHz mono
// 16-bit samples into a ring of buffers that the caller collects. Windows: waveOut and waveIn on the
// default devices. POSIX: ALSA's default devices when the library has them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/error.h"

namespace corvane::platform {

inline constexpr int kOutputBlocks = 4;
inline constexpr int kInputRate = 16000;
inline constexpr int kInputBuffers = 8;
inline constexpr std::size_t kInputBufferSamples = 4000;  // 250 ms

// The error of openOutput when there is no output device names the system that has none: Windows
// kNoWaveOut, ALSA "ALSA: no output device (<ALSA's reason>)", the memory system kNoMemoryOutput.
inline constexpr const char* kNoWaveOut = "waveOutOpen failed (no audio device?)";
inline constexpr const char* kNoMemoryOutput = "memory audio: no output device";
// The same for the microphone: Windows and the memory system kNoMicrophone, ALSA "ALSA: no microphone (...)".
inline constexpr const char* kNoMicrophone = "no microphone (waveInOpen failed)";

// One open output device; used by one task at a time. Closing (destruction) stops and frees it.
class WaveOutput {
 public:
  virtual ~WaveOutput() = default;
  // Frames of one block (rate / 25, 40 ms).
  virtual std::size_t blockFrames() const = 0;
  // Block slot's memory: room for blockFrames() interleaved left/right frames. Fill it only while the
  // slot is idle or done.
  virtual std::span<std::int16_t> block(int slot) = 0;
  // Queues the first frames of block slot for playing after the blocks queued before it.
  virtual Result<void> submit(int slot, std::size_t frames) = 0;
  // The slot's block has played (a slot never submitted, or reset, counts as done).
  virtual bool done(int slot) = 0;
  virtual void pause() = 0;
  virtual void restart() = 0;
  // Stops at once: every queued block becomes done.
  virtual void reset() = 0;
};

// One open input device, recording from the moment it opened. Used by one task at a time.
class WaveInput {
 public:
  virtual ~WaveInput() = default;
  // The samples of the buffers completed since the last call, in order (at most kInputBuffers of them);
  // with requeue false (after reset) also the part of a buffer that was being filled, and the buffers are
  // not handed back to the device.
  virtual std::vector<std::int16_t> collect(bool requeue) = 0;
  // Stops recording; the buffer being filled completes with what it holds.
  virtual void reset() = 0;
};

// An audio system: the devices a program plays and records through.
class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  // A short name for the log ("Windows wave mapper", "ALSA default", ...).
  virtual std::string name() const = 0;
  // The default output at a sample rate, two channels; an error naming this system when there is none
  // (see kNoWaveOut), or "out of memory" when its blocks cannot be allocated.
  virtual Result<std::unique_ptr<WaveOutput>> openOutput(int rate) = 0;
  // The default input at 16 kHz mono, recording into kInputBuffers buffers; an error naming this system when
  // there is none, or "out of memory".
  virtual Result<std::unique_ptr<WaveInput>> openInput() = 0;
};

// The system's audio of this platform.
std::shared_ptr<AudioSystem> systemAudio();

}  // namespace corvane::platform
