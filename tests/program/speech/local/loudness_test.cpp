// The loudness of a recording: 8 kHz, pieces of 250 ms, dB below full scale.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "program/speech/local/loudness.h"

namespace corvane::speech {
namespace {

// A square wave of the given amplitude that changes sign every two samples, at the given rate.
PCM square(int rate, double seconds, int amplitude) {
  PCM pcm;
  pcm.Rate = rate;
  pcm.Data.resize(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < pcm.Data.size(); ++i)
    pcm.Data[i] = static_cast<std::int16_t>((i / 2) % 2 ? -amplitude : amplitude);
  return pcm;
}

TEST(Loudness, EachPieceOfAQuarterSecondAtEightKilohertz) {
  struct Case {
    const char* what;
    PCM audio;
    std::vector<double> want;
  };
  const std::vector<Case> cases = {
      // At 16 kHz two samples make one: the wave stays whole at 8 kHz, so its level stays.
      {"16 kHz, 1.1 s: four whole pieces, the rest left out", square(16000, 1.1, 16384), {-6.0, -6.0, -6.0, -6.0}},
      {"8 kHz, 0.5 s: two pieces", square(8000, 0.5, 3277), {-20.0, -20.0}},
      {"silence", PCM{16000, std::vector<std::int16_t>(8000, 0), {}}, {-96.0, -96.0}},
      {"shorter than a piece", square(16000, 0.2, 16384), {}},
      {"no rate", PCM{0, std::vector<std::int16_t>(8000, 100), {}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(loudness(c.audio), c.want) << c.what;
}

}  // namespace
}  // namespace corvane::speech
