// Audio on POSIX: ALSA's default devices, when the build has the library; otherwise no devices.
#include "platform/audio.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "platform/audio_memory.h"
#include "platform/paths.h"

#if CORVANE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace corvane::platform {
namespace {

#if CORVANE_ALSA

// ALSA reports a missing card on standard error by itself; the caller's log line says it once.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Playback from the caller's task only: blocks are copied into ALSA's ring without blocking as room
// frees, each time the caller submits or polls; a block is done once ALSA has taken all of it.
class AlsaOutput final : public WaveOutput {
 public:
  AlsaOutput(snd_pcm_t* pcm, int rate) : pcm_(pcm), frames_(std::max(1, rate / 25)) {
    for (auto& b : blocks_) b.assign(frames_ * 2, 0);
  }
  ~AlsaOutput() override {
    if (!dropped_) {
      snd_pcm_nonblock(pcm_, 0);
      snd_pcm_drain(pcm_);
    }
    snd_pcm_close(pcm_);
  }

  std::size_t blockFrames() const override { return frames_; }
  std::span<std::int16_t> block(int slot) override { return blocks_[slot]; }

  Result<void> submit(int slot, std::size_t frames) override {
    queue_.push_back({slot, std::min(frames, frames_), 0});
    busy_[slot] = true;
    dropped_ = false;
    pump();
    return {};
  }
  bool done(int slot) override {
    pump();
    return !busy_[slot];
  }
  void pause() override {
    if (paused_) return;
    paused_ = true;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING) snd_pcm_pause(pcm_, 1);
  }
  void restart() override {
    if (!paused_) return;
    paused_ = false;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PAUSED) snd_pcm_pause(pcm_, 0);
    pump();
  }
  void reset() override {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    queue_.clear();
    for (bool& b : busy_) b = false;
    dropped_ = true;
  }

 private:
  struct Queued {
    int slot;
    std::size_t frames;
    std::size_t written;
  };
  void pump() {
    while (!paused_ && !queue_.empty()) {
      Queued& q = queue_.front();
      const std::int16_t* data = blocks_[q.slot].data() + q.written * 2;
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, q.frames - q.written);
      if (n == -EAGAIN) return;
      if (n < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) {
          // The device is gone: what is left will never play.
          queue_.clear();
          for (bool& b : busy_) b = false;
        }
        return;
      }
      q.written += static_cast<std::size_t>(n);
      if (q.written < q.frames) return;
      busy_[q.slot] = false;
      queue_.pop_front();
    }
  }

  snd_pcm_t* pcm_;
  std::size_t frames_;
  std::vector<std::int16_t> blocks_[kOutputBlocks];
  bool busy_[kOutputBlocks] = {};
  std::deque<Queued> queue_;
  bool paused_ = false;
  bool dropped_ = false;
};

class AlsaInput final : public WaveInput {
 public:
  explicit AlsaInput(snd_pcm_t* pcm) : pcm_(pcm) {}
  ~AlsaInput() override { snd_pcm_close(pcm_); }

  std::vector<std::int16_t> collect(bool) override {
    if (stopped_) return std::exchange(tail_, {});
    return readAvailable();
  }
  void reset() override {
    if (stopped_) return;
    tail_ = readAvailable();
    stopped_ = true;
    snd_pcm_drop(pcm_);
  }

 private:
  std::vector<std::int16_t> readAvailable() {
    std::vector<std::int16_t> out;
    std::int16_t buffer[kInputBufferSamples];
    for (;;) {
      snd_pcm_sframes_t n = snd_pcm_readi(pcm_, buffer, kInputBufferSamples);
      if (n == -EAGAIN || n == 0) break;
      if (n < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) break;
        continue;
      }
      out.insert(out.end(), buffer, buffer + n);
    }
    return out;
  }

  snd_pcm_t* pcm_;
  bool stopped_ = false;
  std::vector<std::int16_t> tail_;
};

// No output through ALSA, in ALSA's words.
std::unexpected<Error> noOutput(int err) {
  return fail(std::string("ALSA: no output device (") + snd_strerror(err) + ")");
}
std::unexpected<Error> noMicrophone(int err) {
  return fail(std::string("ALSA: no microphone (") + snd_strerror(err) + ")");
}

class AlsaAudio final : public AudioSystem {
 public:
  AlsaAudio() { snd_lib_error_set_handler(quietAlsa); }
  std::string name() const override { return "ALSA default device"; }

  Result<std::unique_ptr<WaveOutput>> openOutput(int rate) override {
    if (rate <= 0) return noOutput(-EINVAL);
    snd_pcm_t* pcm = nullptr;
    if (int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); err < 0)
      return noOutput(err);
    if (int err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                                     static_cast<unsigned>(rate), 1, 160'000);
        err < 0) {
      snd_pcm_close(pcm);
      return noOutput(err);
    }
    return std::unique_ptr<WaveOutput>(std::make_unique<AlsaOutput>(pcm, rate));
  }

  Result<std::unique_ptr<WaveInput>> openInput() override {
    snd_pcm_t* pcm = nullptr;
    if (int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK); err < 0)
      return noMicrophone(err);
    int err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kInputRate, 1, 500'000);
    if (err >= 0) err = snd_pcm_start(pcm);
    if (err < 0) {
      snd_pcm_close(pcm);
      return noMicrophone(err);
    }
    return std::unique_ptr<WaveInput>(std::make_unique<AlsaInput>(pcm));
  }
};

#else

class NoAudio final : public AudioSystem {
 public:
  std::string name() const override { return "none (built without ALSA)"; }
  Result<std::unique_ptr<WaveOutput>> openOutput(int) override { return fail("no output device: built without ALSA"); }
  Result<std::unique_ptr<WaveInput>> openInput() override { return fail("no microphone: built without ALSA"); }
};

#endif

std::uint32_t le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = 0; i < size; ++i) v |= std::uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return v;
}

// The samples of a 16 kHz mono 16-bit PCM WAV; an error for any other file.
Result<std::vector<std::int16_t>> microphoneSamples(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return fail("the simulated microphone's " + path.string() + " isn't a WAV");
  bool pcm16k = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::uint32_t size = le(bytes, at + 4, 4);
    std::size_t body = at + 8, end = std::min<std::size_t>(bytes.size(), body + size);
    if (bytes.compare(at, 4, "fmt ") == 0 && end - body >= 16)
      pcm16k = le(bytes, body, 2) == 1 && le(bytes, body + 2, 2) == 1 && le(bytes, body + 4, 4) == kInputRate &&
               le(bytes, body + 14, 2) == 16;
    if (bytes.compare(at, 4, "data") == 0) {
      if (!pcm16k) break;
      std::vector<std::int16_t> samples((end - body) / 2);
      for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(le(bytes, body + 2 * i, 2));
      return samples;
    }
    at = body + size + (size & 1);
  }
  return fail("the simulated microphone's " + path.string() + " isn't 16 kHz mono 16-bit PCM");
}

// The simulated desktop's microphone: while the runtime folder holds microphone.wav (put there by the
// simulated game), every recording hears that clip from the moment it opens, then silence, in real time.
// Sound output and, without the clip, the microphone stay the system's.
class DesktopAudio final : public AudioSystem {
 public:
  explicit DesktopAudio(std::shared_ptr<AudioSystem> system) : system_(std::move(system)) {}
  std::string name() const override { return system_->name(); }
  Result<std::unique_ptr<WaveOutput>> openOutput(int rate) override { return system_->openOutput(rate); }
  Result<std::unique_ptr<WaveInput>> openInput() override {
    const std::filesystem::path clip = runtimeFolder() / "microphone.wav";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(clip, ec)) return system_->openInput();
    auto samples = microphoneSamples(clip);
    if (!samples) return std::unexpected(samples.error());
    // The recording keeps its own state: the system made here may go once the input is open.
    MemoryAudio heard([] { return std::chrono::steady_clock::now().time_since_epoch(); });
    heard.setMicrophone(std::move(*samples));
    return heard.openInput();
  }

 private:
  std::shared_ptr<AudioSystem> system_;
};

}  // namespace

std::shared_ptr<AudioSystem> systemAudio() {
#if CORVANE_ALSA
  return std::make_shared<DesktopAudio>(std::make_shared<AlsaAudio>());
#else
  return std::make_shared<DesktopAudio>(std::make_shared<NoAudio>());
#endif
}

}  // namespace corvane::platform
