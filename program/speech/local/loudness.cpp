#include "program/speech/local/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace corvane::speech {

std::vector<double> loudness(const PCM& audio) {
  std::vector<double> out;
  if (audio.Rate <= 0 || audio.Data.empty()) return out;
  // Each 8 kHz sample is the mean of the input samples it covers, so the downsampling also filters out
  // what 8 kHz cannot hold instead of folding it back as noise.
  const double step = static_cast<double>(audio.Rate) / kLoudnessRate;
  const std::size_t samples = static_cast<std::size_t>(static_cast<double>(audio.Data.size()) / step);
  constexpr std::size_t kPiece = kLoudnessRate * kLoudnessPieceMS / 1000;
  double sum = 0;
  std::size_t inPiece = 0;
  for (std::size_t i = 0; i < samples; ++i) {
    std::size_t from = static_cast<std::size_t>(static_cast<double>(i) * step);
    std::size_t to =
        std::min(audio.Data.size(), std::max(from + 1, static_cast<std::size_t>(static_cast<double>(i + 1) * step)));
    double mean = 0;
    for (std::size_t j = from; j < to; ++j) mean += audio.Data[j];
    mean /= static_cast<double>(to - from);
    sum += mean * mean;
    if (++inPiece < kPiece) continue;
    double rms = std::sqrt(sum / kPiece) / 32768.0;
    double db = rms > 0 ? std::max(-96.0, 20 * std::log10(rms)) : -96.0;
    out.push_back(std::round(db * 10) / 10);
    sum = 0;
    inPiece = 0;
  }
  return out;
}

}  // namespace corvane::speech
