#include "platform/audio_memory.h"

#include <algorithm>
#include <deque>

namespace corvane::platform {

using std::chrono::nanoseconds;

struct MemoryAudio::State {
  Now now;
  mutable std::mutex mutex;  // guards every field below and the devices' fields
  std::vector<Playback> playbacks;
  int inputs = 0;
  int inputsClosed = 0;
  bool outputMissing = false;
  bool inputMissing = false;
  std::vector<std::int16_t> microphone;
};

namespace {

class MemoryOutput final : public WaveOutput {
 public:
  MemoryOutput(std::shared_ptr<MemoryAudio::State> state, std::size_t index, int rate)
      : state_(std::move(state)), index_(index), rate_(rate), frames_(std::max(1, rate / 25)) {
    for (auto& b : blocks_) b.assign(frames_ * 2, 0);
  }
  ~MemoryOutput() override {
    std::lock_guard lock(state_->mutex);
    state_->playbacks[index_].closed = true;
  }

  std::size_t blockFrames() const override { return frames_; }
  std::span<std::int16_t> block(int slot) override { return blocks_[slot]; }

  Result<void> submit(int slot, std::size_t frames) override {
    std::lock_guard lock(state_->mutex);
    nanoseconds now = state_->now();
    advance(now);
    frames = std::min(frames, frames_);
    auto& played = state_->playbacks[index_].frames;
    played.insert(played.end(), blocks_[slot].begin(), blocks_[slot].begin() + static_cast<std::ptrdiff_t>(frames * 2));
    state_->playbacks[index_].blocks.push_back(frames);
    nanoseconds length(static_cast<std::int64_t>(frames) * 1'000'000'000 / rate_);
    if (queue_.empty()) headEnd_ = (paused_ ? pausedAt_ : now) + length;
    queue_.push_back({slot, length});
    busy_[slot] = true;
    return {};
  }

  bool done(int slot) override {
    std::lock_guard lock(state_->mutex);
    advance(state_->now());
    return !busy_[slot];
  }

  void pause() override {
    std::lock_guard lock(state_->mutex);
    nanoseconds now = state_->now();
    advance(now);
    if (paused_) return;
    paused_ = true;
    pausedAt_ = now;
    ++state_->playbacks[index_].pauses;
  }

  void restart() override {
    std::lock_guard lock(state_->mutex);
    if (!paused_) return;
    paused_ = false;
    headEnd_ += state_->now() - pausedAt_;
  }

  void reset() override {
    std::lock_guard lock(state_->mutex);
    queue_.clear();
    for (bool& b : busy_) b = false;
    state_->playbacks[index_].reset = true;
  }

 private:
  struct Queued {
    int slot;
    nanoseconds length;
  };
  // Caller holds the state's mutex.
  void advance(nanoseconds now) {
    while (!paused_ && !queue_.empty() && now >= headEnd_) {
      busy_[queue_.front().slot] = false;
      queue_.pop_front();
      if (!queue_.empty()) headEnd_ += queue_.front().length;
    }
  }

  std::shared_ptr<MemoryAudio::State> state_;
  std::size_t index_;
  int rate_;
  std::size_t frames_;
  std::vector<std::int16_t> blocks_[kOutputBlocks];
  bool busy_[kOutputBlocks] = {};
  std::deque<Queued> queue_;
  nanoseconds headEnd_{0};
  bool paused_ = false;
  nanoseconds pausedAt_{0};
};

class MemoryInput final : public WaveInput {
 public:
  explicit MemoryInput(std::shared_ptr<MemoryAudio::State> state) : state_(std::move(state)) { start_ = state_->now(); }
  ~MemoryInput() override {
    std::lock_guard lock(state_->mutex);
    ++state_->inputsClosed;
  }

  std::vector<std::int16_t> collect(bool requeue) override {
    std::lock_guard lock(state_->mutex);
    std::size_t heard = recorded();
    std::size_t end = requeue ? heard / kInputBufferSamples * kInputBufferSamples : heard;
    // A device that is not collected from runs out of buffers: at most the ring's worth waits.
    std::size_t begin =
        std::max(taken_, end > kInputBuffers * kInputBufferSamples ? end - kInputBuffers * kInputBufferSamples : 0);
    std::vector<std::int16_t> out;
    for (std::size_t i = begin; i < end; ++i) out.push_back(i < state_->microphone.size() ? state_->microphone[i] : 0);
    taken_ = std::max(taken_, end);
    return out;
  }

  void reset() override {
    std::lock_guard lock(state_->mutex);
    if (!stoppedAt_) stoppedAt_ = recorded();
  }

 private:
  // Caller holds the state's mutex.
  std::size_t recorded() const {
    if (stoppedAt_) return *stoppedAt_;
    auto elapsed = state_->now() - start_;
    return static_cast<std::size_t>(elapsed.count() * kInputRate / 1'000'000'000);
  }

  std::shared_ptr<MemoryAudio::State> state_;
  nanoseconds start_{0};
  std::size_t taken_ = 0;
  std::optional<std::size_t> stoppedAt_;
};

}  // namespace

MemoryAudio::MemoryAudio(Now now) : state_(std::make_shared<State>()) { state_->now = std::move(now); }

std::vector<MemoryAudio::Playback> MemoryAudio::playbacks() const {
  std::lock_guard lock(state_->mutex);
  return state_->playbacks;
}

int MemoryAudio::outputsOpened() const {
  std::lock_guard lock(state_->mutex);
  return static_cast<int>(state_->playbacks.size());
}

int MemoryAudio::inputsOpened() const {
  std::lock_guard lock(state_->mutex);
  return state_->inputs;
}

int MemoryAudio::inputsClosed() const {
  std::lock_guard lock(state_->mutex);
  return state_->inputsClosed;
}

void MemoryAudio::setOutputMissing(bool missing) {
  std::lock_guard lock(state_->mutex);
  state_->outputMissing = missing;
}

void MemoryAudio::setInputMissing(bool missing) {
  std::lock_guard lock(state_->mutex);
  state_->inputMissing = missing;
}

void MemoryAudio::setMicrophone(std::vector<std::int16_t> samples) {
  std::lock_guard lock(state_->mutex);
  state_->microphone = std::move(samples);
}

Result<std::unique_ptr<WaveOutput>> MemoryAudio::openOutput(int rate) {
  std::size_t index;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->outputMissing || rate <= 0) return fail(kNoMemoryOutput);
    index = state_->playbacks.size();
    Playback playback;
    playback.rate = rate;
    state_->playbacks.push_back(std::move(playback));
  }
  return std::unique_ptr<WaveOutput>(std::make_unique<MemoryOutput>(state_, index, rate));
}

Result<std::unique_ptr<WaveInput>> MemoryAudio::openInput() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->inputMissing) return fail(kNoMicrophone);
    ++state_->inputs;
  }
  return std::unique_ptr<WaveInput>(std::make_unique<MemoryInput>(state_));
}

}  // namespace corvane::platform
