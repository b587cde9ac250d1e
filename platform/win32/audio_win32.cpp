// Audio on Windows: waveOut and waveIn of winmm on the wave mapper (the default devices), without
// callbacks: the caller polls the headers' done flags.
#include "platform/audio.h"

#include <windows.h>
#include <mmsystem.h>

namespace corvane::platform {
namespace {

// True of 64-bit builds; the headers of a 32-bit build are smaller.
static_assert(sizeof(WAVEHDR) == 48, "the block memory holds 48-byte headers");

// Owns the device and one memory block: kOutputBlocks headers first, then the sample blocks. A
// slot goes round from submit, which prepares its header and queues it, to done, which unprepares
// it once the driver has set the done flag.
class WinOutput final : public WaveOutput {
 public:
  WinOutput(HWAVEOUT device, void* memory, std::size_t frames)
      : device_(device), memory_(memory), headers_(static_cast<WAVEHDR*>(memory)), frames_(frames) {
    samples_ = reinterpret_cast<std::int16_t*>(headers_ + kOutputBlocks);
  }
  ~WinOutput() override {
    // The order matters: the reset makes the driver give back queued blocks, since a queued header
    // cannot be unprepared, and the memory may go only when the driver no longer uses it.
    waveOutReset(device_);
    for (int i = 0; i < kOutputBlocks; ++i) unprepare(i);
    VirtualFree(memory_, 0, MEM_RELEASE);
    waveOutClose(device_);
  }

  std::size_t blockFrames() const override { return frames_; }
  // Two 16-bit samples per frame: with 1920 frames a block, slot 1 starts at sample 3840 and spans
  // 3840 samples.
  std::span<std::int16_t> block(int slot) override { return {samples_ + slot * frames_ * 2, frames_ * 2}; }

  Result<void> submit(int slot, std::size_t frames) override {
    // Must come before the header is zeroed, which would wipe the flags and pointer that the
    // driver needs to unprepare it.
    unprepare(slot);
    WAVEHDR& h = headers_[slot];
    ZeroMemory(&h, sizeof h);
    h.lpData = reinterpret_cast<LPSTR>(samples_ + slot * frames_ * 2);
    // Four bytes a frame, cut to the block's size: 2000 frames asked of a 1920-frame block give
    // 7680 bytes.
    h.dwBufferLength = static_cast<DWORD>((frames < frames_ ? frames : frames_) * 4);
    if (waveOutPrepareHeader(device_, &h, sizeof h) != MMSYSERR_NOERROR) return fail("waveOutPrepareHeader failed");
    prepared_[slot] = true;
    if (waveOutWrite(device_, &h, sizeof h) != MMSYSERR_NOERROR) {
      unprepare(slot);
      return fail("waveOutWrite failed");
    }
    return {};
  }

  // A slot that was never submitted, or was released by reset, counts as done. The call that first
  // finds the flag set also unprepares the header, so polling is what frees a slot.
  bool done(int slot) override {
    if (!prepared_[slot]) return true;
    if (!(headers_[slot].dwFlags & WHDR_DONE)) return false;
    unprepare(slot);
    return true;
  }
  void pause() override { waveOutPause(device_); }
  void restart() override { waveOutRestart(device_); }
  void reset() override {
    waveOutReset(device_);
    for (int i = 0; i < kOutputBlocks; ++i) unprepare(i);
  }

 private:
  void unprepare(int slot) {
    if (!prepared_[slot]) return;
    waveOutUnprepareHeader(device_, &headers_[slot], sizeof(WAVEHDR));
    prepared_[slot] = false;
  }

  HWAVEOUT device_;
  void* memory_;
  WAVEHDR* headers_;
  std::int16_t* samples_;
  std::size_t frames_;
  bool prepared_[kOutputBlocks] = {};
};

class WinInput final : public WaveInput {
 public:
  WinInput(HWAVEIN device, void* memory) : device_(device), memory_(memory), headers_(static_cast<WAVEHDR*>(memory)) {
    auto* buffers = reinterpret_cast<char*>(headers_ + kInputBuffers);
    for (int i = 0; i < kInputBuffers; ++i) {
      WAVEHDR& h = headers_[i];
      ZeroMemory(&h, sizeof h);
      // Mono 16-bit samples, so buffer i begins i * kInputBufferSamples * 2 bytes after the
      // headers.
      h.lpData = buffers + i * kInputBufferSamples * 2;
      h.dwBufferLength = static_cast<DWORD>(kInputBufferSamples * 2);
      waveInPrepareHeader(device_, &h, sizeof h);
      waveInAddBuffer(device_, &h, sizeof h);
    }
    // Started once the buffers are queued, so the first samples have somewhere to go.
    waveInStart(device_);
  }
  ~WinInput() override {
    // Hands the pending buffers back first; the driver will not unprepare a queued header, nor
    // close a device that still holds buffers.
    waveInReset(device_);
    for (int i = 0; i < kInputBuffers; ++i) waveInUnprepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
    waveInClose(device_);
    VirtualFree(memory_, 0, MEM_RELEASE);
  }

  // Buffers complete in order: from the one due next, until the first that is not done.
  std::vector<std::int16_t> collect(bool requeue) override {
    std::vector<std::int16_t> out;
    // At most one round per call, so buffers that are requeued and fill again meanwhile cannot
    // keep the loop going.
    for (int n = 0; n < kInputBuffers; ++n) {
      WAVEHDR& h = headers_[due_];
      if (!(h.dwFlags & WHDR_DONE)) break;
      auto* samples = reinterpret_cast<const std::int16_t*>(h.lpData);
      // The recorded length is used, not the buffer's size, because a reset returns a partly
      // filled buffer as done.
      out.insert(out.end(), samples, samples + h.dwBytesRecorded / 2);
      waveInUnprepareHeader(device_, &h, sizeof h);
      if (requeue) {
        // Clears the done flag left by the last round, so the buffer is not taken as full again
        // before the driver has refilled it.
        h.dwFlags = 0;
        h.dwBytesRecorded = 0;
        waveInPrepareHeader(device_, &h, sizeof h);
        waveInAddBuffer(device_, &h, sizeof h);
      }
      due_ = (due_ + 1) % kInputBuffers;
    }
    return out;
  }
  void reset() override { waveInReset(device_); }

 private:
  HWAVEIN device_;
  void* memory_;
  WAVEHDR* headers_;
  int due_ = 0;
};

class WinAudio final : public AudioSystem {
 public:
  std::string name() const override { return "Windows wave mapper"; }

  Result<std::unique_ptr<WaveOutput>> openOutput(int rate) override {
    if (rate <= 0) return fail(kNoWaveOut);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    // Two channels of two bytes make 4 bytes a frame, the same figure as nBlockAlign.
    format.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return fail(kNoWaveOut);
    // A block lasts a 25th of a second: 48000 gives 1920 frames, 44100 gives 1764. Rates below 25
    // would divide to 0, so one frame is the least.
    std::size_t frames = rate / 25 > 0 ? static_cast<std::size_t>(rate / 25) : 1;
    void* memory = VirtualAlloc(nullptr, kOutputBlocks * sizeof(WAVEHDR) + kOutputBlocks * frames * 4,
                                MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!memory) {
      // No WinOutput owns the device yet, so it is closed by hand; from the return below on, the
      // object's destructor releases both device and memory.
      waveOutClose(device);
      return fail("out of memory");
    }
    return std::unique_ptr<WaveOutput>(std::make_unique<WinOutput>(device, memory, frames));
  }

  Result<std::unique_ptr<WaveInput>> openInput() override {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kInputRate;
    format.nAvgBytesPerSec = kInputRate * 2;
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    HWAVEIN device = nullptr;
    if (waveInOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return fail(kNoMicrophone);
    void* memory = VirtualAlloc(nullptr, kInputBuffers * sizeof(WAVEHDR) + kInputBuffers * kInputBufferSamples * 2,
                                MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!memory) {
      waveInClose(device);
      return fail("out of memory");
    }
    return std::unique_ptr<WaveInput>(std::make_unique<WinInput>(device, memory));
  }
};

}  // namespace

std::shared_ptr<AudioSystem> systemAudio() { return std::make_shared<WinAudio>(); }

}  // namespace corvane::platform
