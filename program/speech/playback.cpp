/*
 * Plays mono clips one at a time by mixing them into stereo blocks, submitting these to an output
 * device and refilling each block as the device finishes it. playPositional and playTest both go
 * through playWave, differing in where the gains come from and whether the game's pauses stop the
 * sound. The shared AudioOut holds two locks: one briefly guards the audio system and the last
 * logged error, the other is held for a whole playback. Keeping them apart lets other tasks fetch
 * the system or note an error while a sound plays.
 */
#include "program/speech/playback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/link/game_state.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

// The output the program plays through (a part of the program).
struct AudioOut {
  std::mutex mutex;  // guards system and failure
  std::shared_ptr<platform::AudioSystem> system;
  std::string failure;  // the output error last logged, until a sound plays again
  std::mutex playback;  // held while a sound plays: one at a time
};
AudioOut& audioOut() { return part<AudioOut>(); }

// Limits before converting, since a double outside the 16-bit range has no defined conversion:
// 40000 becomes 32767. Fractions are cut towards zero, so -1.9 becomes -1.
std::int16_t clampSample(double v) { return static_cast<std::int16_t>(std::trunc(std::clamp(v, -32768.0, 32767.0))); }

Duration durationOf(const PCM& pcm) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(pcm.duration()));
}

// Waits while the game is not playing (checked every 50 ms); false when it has been "not running" for
// more than 60 s in a row or stop came.
bool waitForGame(std::stop_token stop) {
  SteadyTime notRunningSince{};
  // notRunningSince means something only while this is true.
  bool notRunning = false;
  while (clock().sleepFor(50ms, stop)) {
    std::string_view state = gameState();
    if (state == kPlaying) return true;
    if (state != kNotRunning) {
      // Any state besides playing and not running restarts the 60 s count, so such a state can
      // last without limit.
      notRunning = false;
      continue;
    }
    SteadyTime now = clock().steadyNow();
    if (!notRunning) {
      notRunning = true;
      notRunningSince = now;
    } else if (now - notRunningSince > 60s) {
      return false;
    }
  }
  return false;
}

// The outcome of one playback: an output error is logged when it is not the one last logged, so a
// missing device is told once and not with every line.
void notePlayed(const Result<void>& played) {
  auto& out = audioOut();
  std::lock_guard lock(out.mutex);
  if (played) {
    out.failure.clear();
  } else if (out.failure != played.error().message) {
    out.failure = played.error().message;
    logf("audio: {}", out.failure);
  }
}

}  // namespace

// Shares the failure text with notePlayed, under the same lock, so the same message from either
// path counts as already told.
bool noteOutputFailure(const std::string& message) {
  auto& out = audioOut();
  std::lock_guard lock(out.mutex);
  if (out.failure == message) return false;
  out.failure = message;
  return true;
}

std::shared_ptr<platform::AudioSystem> audioSystem() {
  auto& out = audioOut();
  std::lock_guard lock(out.mutex);
  if (!out.system) out.system = platform::systemAudio();
  return out.system;
}

void setAudioSystem(std::shared_ptr<platform::AudioSystem> system) {
  auto& out = audioOut();
  std::lock_guard lock(out.mutex);
  // A playback under way holds its own shared pointer and finishes on the system it began with.
  out.system = std::move(system);
}

void spatialMixer::mix(std::span<const std::int16_t> in, const Gains& target, std::span<std::int16_t> out) {
  // The first block starts at its own target; without this the sound would fade in from the zero
  // gains.
  if (!mixed) {
    left = target.left;
    right = target.right;
    muffle = target.muffle;
    mixed = true;
  }
  double n = static_cast<double>(in.size());
  for (std::size_t k = 0; k < in.size(); ++k) {
    // t runs from 0 to just below 1, so the target itself is first reached by the next block's
    // first sample, and the gains join without a step.
    double t = static_cast<double>(k) / n;
    double mu = muffle + (target.muffle - muffle) * t;
    // With mu 0 the factor is 1 and the sample passes unchanged. With mu 1 it is 0.1, so an input
    // jumping from 0 to 1000 gives 100, then 190, which dulls the high tones.
    y += (in[k] - y) * (1 - 0.9 * mu);
    out[2 * k] = clampSample(y * (left + (target.left - left) * t));
    out[2 * k + 1] = clampSample(y * (right + (target.right - right) * t));
  }
  left = target.left;
  right = target.right;
  muffle = target.muffle;
}

Result<void> playWave(const PCM& pcm, const GainSource& gains, PauseWithGame pause, std::stop_token stop) {
  if (pcm.Data.empty()) return {};
  auto system = audioSystem();
  // Held until return, pauses included, so a second caller waits here for the whole of the first
  // sound.
  std::lock_guard playing(audioOut().playback);
  auto opened = system->openOutput(pcm.Rate);
  if (!opened) return std::unexpected(opened.error());
  platform::WaveOutput& device = **opened;
  const std::size_t frames = device.blockFrames();
  const std::size_t total = pcm.Data.size();
  std::size_t next = 0;
  bool busy[platform::kOutputBlocks] = {};
  spatialMixer mixer;
  // Refills one slot and marks it busy only once it is queued. When the clip is used up the slot
  // stays free, which is how the loop below learns that the end has come.
  auto fill = [&](int slot) -> Result<void> {
    busy[slot] = false;
    if (next >= total) return {};
    Gains g = gains();
    std::size_t take = std::min(frames, total - next);
    mixer.mix(std::span<const std::int16_t>(pcm.Data).subspan(next, take), g, device.block(slot));
    next += take;
    if (auto queued = device.submit(slot, take); !queued) return queued;
    busy[slot] = true;
    return {};
  };
  auto failed = [&](Error e) -> Result<void> {
    device.reset();
    return std::unexpected(std::move(e));
  };
  for (int slot = 0; slot < platform::kOutputBlocks; ++slot)
    if (auto f = fill(slot); !f) return failed(f.error());
  // The margin ends the loop even if the device never reports its blocks done.
  SteadyTime deadline = clock().steadyNow() + durationOf(pcm) + 5s;
  for (;;) {
    if (!clock().sleepFor(5ms, stop)) {
      device.reset();
      return {};
    }
    bool any = false;
    for (int slot = 0; slot < platform::kOutputBlocks; ++slot) {
      if (busy[slot] && device.done(slot)) {
        if (auto f = fill(slot); !f) return failed(f.error());
      }
      any = any || busy[slot];
    }
    // No slot is busy, so each queued block has finished and no samples are left.
    if (!any) return {};
    if (pause == PauseWithGame::Yes && gameState() != kPlaying) {
      device.pause();
      SteadyTime pausedAt = clock().steadyNow();
      bool resumed = waitForGame(stop);
      // The time spent paused is given back, or a long pause would cut the rest of the clip.
      deadline += clock().steadyNow() - pausedAt;
      if (resumed) {
        device.restart();
      } else {
        // Makes the check below true at once, so the device is reset and the playback ends without
        // an error.
        deadline = clock().steadyNow();
      }
    }
    if (clock().steadyNow() >= deadline) {
      device.reset();
      return {};
    }
  }
}

void playPositional(const PCM& pcm, std::string_view id, double level, std::stop_token stop) {
  std::string speaker(id);
  auto played = playWave(
      pcm, [&speaker, level] { return spatialFor(speaker, level); }, PauseWithGame::Yes, stop);
  notePlayed(played);
  // Without sound the line still takes its normal time, so the subtitle and face of the caller
  // stay in step.
  if (!played) clock().sleepFor(durationOf(pcm), stop);
}

void playTest(const PCM& pcm, double gain, std::stop_token stop) {
  notePlayed(playWave(
      pcm,
      [gain] {
        return Gains{gain, gain, 0};
      },
      PauseWithGame::No, stop));
}

}  // namespace corvane::speech
