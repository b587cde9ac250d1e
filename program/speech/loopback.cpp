/*
 * Records the game's sound into a ring of the latest kCaptureSeconds seconds and cuts clips out of
 * it by time. loopbackStart launches a capture thread and waits briefly for its first sign of
 * success or failure; the thread then drains new sound into the ring until it is stopped or fails.
 * All sides meet in one Capture object, and its mutex must be held around the ring functions,
 * which don't lock.
 */
#include "program/speech/loopback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/game_audio.h"
#include "program/base/log.h"
#include "program/base/program.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartWait = 1500ms;
constexpr auto kPoll = 15ms;

struct Capture {
  std::mutex mutex;  // the capture mutex: guards every field below
  std::condition_variable_any changed;
  bool running = false;
  std::optional<Error> startError;  // the task's first error, for loopbackStart
  bool errorTaken = false;          // loopbackStart no longer waits for it
  CaptureRing ring;
  std::jthread task;  // the capture task; its stop token is the stop signal
  // The thread works on this object, so it is joined before any member is destroyed. The mutex
  // isn't held here, because the thread needs it in endWith to finish.
  ~Capture() {
    if (task.joinable()) {
      task.request_stop();
      task.join();
    }
  }
};
Capture& capture() { return part<Capture>(); }

// Each way out of runCapture passes through here, so running can't stay set after the thread ends.
// The first error is kept.
void endWith(Capture& c, std::optional<Error> error) {
  std::lock_guard lock(c.mutex);
  c.running = false;
  if (error && !c.startError) c.startError = std::move(error);
  c.changed.notify_all();
}

void runCapture(Capture& c, std::int64_t pid, std::stop_token stop) {
  if (pid == 0)
    return endWith(c, Error{"the game's process id isn't known yet (start the game with Corvane installed)"});
  auto opened = platform::openGameAudio(pid);
  if (!opened) return endWith(c, opened.error());
  auto& audio = **opened;
  const int rate = audio.rate(), channels = audio.channels();
  {
    std::lock_guard lock(c.mutex);
    // This makes the rate nonzero, which is what loopbackStart waits for as the sign of success.
    resetRing(c.ring, rate);
    c.changed.notify_all();
  }
  logf("voice harvester: recording the game's audio only (process {}, {} Hz, {} ch)", pid, rate, channels);
  std::vector<float> frames;
  std::mutex sleepMutex;
  std::condition_variable_any sleeper;
  while (!stop.stop_requested()) {
    frames.clear();
    auto drained = audio.drain(frames);
    // Stored before the drain's result is examined, so sound delivered along with an error isn't
    // lost.
    if (!frames.empty()) {
      std::lock_guard lock(c.mutex);
      writeRing(c.ring, frames, clock().now());
    }
    if (!drained) return endWith(c, drained.error());
    // The game's sound runs in real time whatever clock the program keeps.
    std::unique_lock lock(sleepMutex);
    // The condition is never true: the wait ends after kPoll or at once on a stop request. It uses
    // a mutex of its own, leaving the capture mutex free meanwhile.
    sleeper.wait_for(lock, stop, kPoll, [] { return false; });
  }
  endWith(c, std::nullopt);
}

}  // namespace

void resetRing(CaptureRing& ring, int rate) {
  ring.Rate = rate;
  ring.Samples.assign(static_cast<std::size_t>(rate) * kCaptureSeconds, 0.0f);
  ring.Write = 0;
  ring.Total = 0;
  ring.LastWrite = {};
}

// Write is the next slot to fill, which in a full ring holds the oldest sample. Total doesn't
// wrap, so clipRing can tell recorded samples from the initial zeros.
void writeRing(CaptureRing& ring, const std::vector<float>& frames, SystemTime at) {
  if (ring.Samples.empty()) return;
  const std::size_t size = ring.Samples.size();
  for (float f : frames) {
    ring.Samples[ring.Write] = f;
    ring.Write = (ring.Write + 1) % size;
  }
  ring.Total += frames.size();
  ring.LastWrite = at;
}

// Counts backwards from the newest sample. At 48000 Hz, with from 3 s and to 1 s before LastWrite,
// back is 144000 and skip 48000, giving 96000 samples.
std::optional<PCM> clipRing(const CaptureRing& ring, SystemTime from, SystemTime to) {
  if (ring.Rate == 0 || ring.Samples.empty() || ring.Total == 0) return std::nullopt;
  const double rate = ring.Rate;
  const auto seconds = [](Duration d) { return std::chrono::duration<double>(d).count(); };
  const auto back = static_cast<long long>(std::floor(rate * seconds(ring.LastWrite - from)));
  const long long length = static_cast<long long>(ring.Samples.size());
  // A start older than what is held gives nothing, not a shortened clip.
  if (back > length || back > static_cast<long long>(ring.Total)) return std::nullopt;
  // An end after the last write is cut to the newest sample.
  const long long skip = std::max(0LL, static_cast<long long>(std::floor(rate * seconds(ring.LastWrite - to))));
  if (skip >= back) return std::nullopt;
  PCM pcm;
  pcm.Rate = ring.Rate;
  pcm.Data.reserve(static_cast<std::size_t>(back - skip));
  // Adding twice the length keeps the sum positive: Write 10, length 100 and back 30 give 180 %
  // 100 = 80.
  long long index = (static_cast<long long>(ring.Write) + 2 * length - back) % length;
  for (long long i = 0; i < back - skip; ++i) {
    double v =
        std::clamp(static_cast<double>(ring.Samples[static_cast<std::size_t>(index)]) * 32767.0, -32768.0, 32767.0);
    pcm.Data.push_back(static_cast<std::int16_t>(v));
    index = (index + 1) % length;
  }
  return pcm;
}

Result<void> loopbackStart() {
  Capture& c = capture();
  std::unique_lock lock(c.mutex);
  if (c.running) return {};
  if (c.task.joinable()) {
    // The last capture ended (running is clear); its thread is on its way out.
    std::jthread old = std::move(c.task);
    lock.unlock();
    // Joined without the mutex, since the old thread may still need it. Another caller can start a
    // capture in that gap, so running is tested again afterwards.
    old.request_stop();
    old.join();
    lock.lock();
    if (c.running) return {};
  }
  c.running = true;
  c.ring = CaptureRing{};
  c.startError.reset();
  c.errorTaken = false;
  const std::int64_t pid = gamePid();
  c.task = std::jthread([&c, pid](std::stop_token stop) { runCapture(c, pid, stop); });
  // Waiting releases the mutex, which the new thread needs. Running out of time without an error
  // counts as started.
  c.changed.wait_for(lock, kStartWait, [&] { return c.startError.has_value() || c.ring.Rate != 0 || !c.running; });
  c.errorTaken = true;
  if (c.startError) return std::unexpected(*c.startError);
  return {};
}

// Only asks the thread to stop; running clears when it ends. The ring stays, so clips can still be
// cut until the next start.
void loopbackStop() {
  Capture& c = capture();
  std::lock_guard lock(c.mutex);
  if (c.task.joinable()) c.task.request_stop();
}

bool loopbackRunning() {
  Capture& c = capture();
  std::lock_guard lock(c.mutex);
  return c.running;
}

std::optional<PCM> loopbackClip(SystemTime from, SystemTime to) {
  Capture& c = capture();
  std::lock_guard lock(c.mutex);
  return clipRing(c.ring, from, to);
}

}  // namespace corvane::speech
