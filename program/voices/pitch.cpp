/*
 * Measures how high a recorded voice sounds and uses it to judge whether clips suit a male or a
 * female speaker. fileF0 turns a WAV file into a pitch through medianF0 and remembers it;
 * filterSamplesBySex and cloneSexChecked then test that pitch with pitchFits. Neither cache's
 * mutex is held while a file is read or measured, so the two locks do not nest.
 */
#include "program/voices/pitch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/speech/wav.h"

namespace corvane::voices {
namespace {

struct PitchCache {
  std::mutex mutex;  // guards hz
  std::map<std::string, double, std::less<>> hz;
};

struct SexVerdicts {
  std::mutex mutex;  // guards verdict
  std::map<std::string, bool, std::less<>> verdict;
};

}  // namespace

speech::PCM resample(const speech::PCM& pcm, int rate) {
  if (pcm.Rate == rate || pcm.Data.empty() || pcm.Rate <= 0 || rate <= 0) return pcm;
  speech::PCM out;
  out.Rate = rate;
  const std::size_t n = pcm.Data.size();
  const auto count = static_cast<std::size_t>(static_cast<double>(n) * rate / pcm.Rate);
  out.Data.resize(count);
  // Each output sample lies at p input samples from the start, and f is its distance past sample
  // j. Doubling the rate of {0, 100} reads positions 0, 0.5, 1 and 1.5 and gives 0, 50, 100, 100;
  // clamping the indices to n - 1 repeats the last sample instead of reading past it.
  for (std::size_t i = 0; i < count; ++i) {
    double p = static_cast<double>(pcm.Rate) * static_cast<double>(i) / rate;
    auto j = static_cast<std::size_t>(p);
    double f = p - static_cast<double>(j);
    double a = pcm.Data[std::min(j, n - 1)];
    double b = pcm.Data[std::min(j + 1, n - 1)];
    out.Data[i] = static_cast<std::int16_t>(std::trunc(a + (b - a) * f));
  }
  return out;
}

double medianF0(const speech::PCM& pcm) {
  const int rate = pcm.Rate;
  const auto& x = pcm.Data;
  if (x.empty() || rate <= 0 || x.size() < static_cast<std::size_t>(rate / 5)) return 0;
  // The lag range is the pitch range turned round, since a lag of k samples means rate / k Hz. At
  // 24000 Hz a frame is 960 samples, the lags run from 60 to 369 and frames start 480 samples
  // apart.
  const auto frame = static_cast<std::size_t>(0.04 * rate);
  const auto shortest = static_cast<std::size_t>(rate / 400);
  const auto longest = static_cast<std::size_t>(rate / 65);
  const std::size_t hop = frame / 2;
  if (frame == 0 || hop == 0) return 0;
  // Sums of squares by prefix, so each lag's window costs one subtraction; the sums are exact integers.
  std::vector<std::int64_t> squares(x.size() + 1, 0);
  for (std::size_t i = 0; i < x.size(); ++i) squares[i + 1] = squares[i] + std::int64_t{x[i]} * x[i];
  auto energy = [&](std::size_t from) { return squares[from + frame] - squares[from]; };

  std::vector<double> found;
  // The bound keeps the frame shifted by the longest lag inside the recording, for both the
  // samples and the prefix sums.
  for (std::size_t s = 0; s + frame + longest < x.size(); s += hop) {
    std::int64_t sxx = energy(s);
    // A frame whose mean square is under 90000, an RMS of 300, is too quiet to count as voice.
    if (static_cast<double>(sxx) / static_cast<double>(frame) < 90000) continue;
    double best = 0;
    std::size_t bestLag = 0;
    const std::int16_t* a = x.data() + s;
    for (std::size_t k = shortest; k <= longest; ++k) {
      std::int64_t syy = energy(s + k);
      if (sxx <= 0 || syy <= 0) continue;
      const std::int16_t* b = a + k;
      std::int64_t sxy = 0;
      for (std::size_t i = 0; i < frame; ++i) sxy += std::int32_t{a[i]} * b[i];
      double r = static_cast<double>(sxy) / std::sqrt(static_cast<double>(sxx) * static_cast<double>(syy));
      // Strictly greater, so that on a tie the shorter lag stays: a tone that repeats every 120
      // samples also matches at 240 and 360.
      if (r > best) {
        best = r;
        bestLag = k;
      }
    }
    if (best > 0.6 && bestLag > 0) found.push_back(static_cast<double>(rate) / static_cast<double>(bestLag));
  }
  if (found.size() < 5) return 0;
  std::sort(found.begin(), found.end());
  return found[found.size() / 2];
}

double fileF0(const std::filesystem::path& path) {
  auto& cache = part<PitchCache>();
  std::string key = path.string();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.hz.find(key); it != cache.hz.end()) return it->second;
  }
  // Reading and measuring happen without the lock; two tasks may measure the same file at once,
  // and the later one stores its result over the first.
  auto bytes = platform::readWholeFile(path);
  if (!bytes) return 0;
  auto pcm = speech::parseWAV(*bytes);
  if (!pcm) return 0;
  double hz = medianF0(*pcm);
  std::lock_guard lock(cache.mutex);
  cache.hz[key] = hz;
  return hz;
}

bool pitchFits(double hz, bool male) {
  // The limits overlap on purpose of tolerance: 160 Hz passes for either sex.
  if (hz <= 0) return true;
  return male ? hz < 175 : hz > 145;
}

bool harvestedClip(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  // The prefix and suffix take 12 characters, so a longer name has at least one character between
  // them, and the loop requires digits there. A match lets filterSamplesBySex delete the file.
  if (!name.starts_with("harvest-") || !name.ends_with(".wav") || name.size() <= 12) return false;
  for (std::size_t i = 8; i + 4 < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

std::vector<std::string> filterSamplesBySex(const std::vector<std::string>& files, bool male, std::string_view label) {
  std::vector<std::string> kept;
  const char* sex = male ? "man" : "woman";
  for (const auto& file : files) {
    double hz = fileF0(file);
    if (pitchFits(hz, male)) {
      kept.push_back(file);
      continue;
    }
    if (harvestedClip(file)) {
      std::error_code ec;
      // The error code keeps a failed removal from throwing; the clip is left out of the result
      // either way.
      std::filesystem::remove(file, ec);
      logf("voice sample {} for {} dropped: pitch {:.0f} Hz doesn't fit a {}", file, label, hz, sex);
    } else {
      // A recording the user made stays on disk; it only leaves this set.
      writeSessionLog("voice",
                      fmt::format("voice sample {} for {} left out: pitch {:.0f} Hz doesn't fit a {} (the file "
                                  "is yours and stays)",
                                  file, label, hz, sex));
    }
  }
  return kept;
}

bool cloneSexChecked(const std::string& cloneKey, const std::vector<std::string>& files, bool male) {
  auto& verdicts = part<SexVerdicts>();
  {
    std::lock_guard lock(verdicts.mutex);
    if (auto it = verdicts.verdict.find(cloneKey); it != verdicts.verdict.end()) return it->second;
  }
  std::size_t misfits = 0;
  for (const auto& file : files) {
    double hz = fileF0(file);
    if (hz > 0 && !pitchFits(hz, male)) ++misfits;
  }
  // Files of unknown pitch count in the total but not as misfits. Two misfits among four files
  // pass (4 <= 4), two among three fail (4 <= 3), and an empty set passes.
  bool pass = 2 * misfits <= files.size();
  // Called for its deletions and log lines; the kept files are not needed here.
  if (!pass) (void)filterSamplesBySex(files, male, cloneKey);
  std::lock_guard lock(verdicts.mutex);
  verdicts.verdict[cloneKey] = pass;
  return pass;
}

}  // namespace corvane::voices
