#include "program/speech/local/microphone.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/jobs.h"
#include "program/base/program.h"
#include "program/speech/playback.h"
#include "program/speech/utterances.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

struct micRec {
  std::unique_ptr<platform::WaveInput> h;
  std::stop_source stop;
  // The one-slot queue the collector fills with the samples.
  std::mutex mutex;  // guards samples and filled
  std::condition_variable_any cv;
  std::vector<std::int16_t> samples;
  bool filled = false;
};

// The current recording (a part of the program).
struct MicState {
  std::mutex mutex;  // the microphone mutex: guards current
  std::shared_ptr<micRec> current;
};
MicState& micState() { return part<MicState>(); }

void collect(micRec& rec, std::stop_token poolStop) {
  std::stop_callback forward(poolStop, [&rec] { rec.stop.request_stop(); });
  std::vector<std::int16_t> samples;
  SteadyTime start = clock().steadyNow();
  while (!rec.stop.stop_requested() && clock().steadyNow() - start < 30s) {
    if (!clock().sleepFor(30ms, rec.stop.get_token())) break;
    auto more = rec.h->collect(true);
    samples.insert(samples.end(), more.begin(), more.end());
  }
  rec.h->reset();
  auto rest = rec.h->collect(false);
  samples.insert(samples.end(), rest.begin(), rest.end());
  rec.h.reset();  // unprepares, closes and frees the device's buffers
  // A collector woken late may hold a little more than the limit: the recording is its first 30 s.
  constexpr std::size_t kMostSamples = 30 * static_cast<std::size_t>(platform::kInputRate);
  if (samples.size() > kMostSamples) samples.resize(kMostSamples);
  {
    std::lock_guard lock(rec.mutex);
    rec.samples = std::move(samples);
    rec.filled = true;
  }
  rec.cv.notify_all();
}

}  // namespace

Result<void> micStart() {
  auto& state = micState();
  std::lock_guard lock(state.mutex);
  if (state.current) return {};
  auto input = audioSystem()->openInput();
  if (!input) return std::unexpected(input.error());
  auto rec = std::make_shared<micRec>();
  rec->h = std::move(*input);
  // It records for up to 30 s: a job.
  if (auto recording = startJob("micCollector", [rec](std::stop_token stop) { collect(*rec, stop); }); !recording)
    return fail("the microphone can't be recorded now: " + recording.error().message);
  state.current = std::move(rec);
  return {};
}

std::optional<PCM> micStop() {
  std::shared_ptr<micRec> rec;
  {
    auto& state = micState();
    std::lock_guard lock(state.mutex);
    rec = std::move(state.current);
  }
  if (!rec) return std::nullopt;
  rec->stop.request_stop();
  std::unique_lock lock(rec->mutex);
  if (!clock().waitFor(lock, rec->cv, 5s, {}, [&rec] { return rec->filled; })) return std::nullopt;
  PCM pcm;
  pcm.Rate = platform::kInputRate;
  pcm.Data = std::move(rec->samples);
  return pcm;
}

}  // namespace corvane::speech
