/*
 * Turns a dry synthesised line into one that sits in the scene. gameVoiceFXFor chooses the
 * environment and the settings from the world and the volume class, and gameVoiceFXOpt runs the
 * whole clip through the chain in floating point. The distance share scales the band filters,
 * reverberation and echo, while drive, compressor and loudness matching apply in full at every
 * distance. The result can be longer than the input, because the room rings on after the last
 * word.
 */
#include "program/speech/voicefx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "program/link/game_state.h"
#include "program/speech/gains.h"

namespace corvane::speech {
namespace {

struct Room {
  std::array<double, 4> combsMs;
  double tail;  // seconds added
  double wet;   // w
  double feedback;
};
constexpr Room kOutdoor{{11.3, 13.7, 17.1, 19.7}, 0.35, 0.05, 0.25};
constexpr Room kIndoor{{29.7, 37.1, 41.1, 43.7}, 0.7, 0.16, 0.62};
constexpr Room kCabin{{3.1, 4.3, 5.7, 6.7}, 0.12, 0.12, 0.35};

const Room& roomOf(std::string_view environment) {
  if (environment == "indoor") return kIndoor;
  if (environment == "cabin") return kCabin;
  return kOutdoor;
}

}  // namespace

biquad newBiquad(std::string_view kind, double rate, double frequency, double q) {
  double w = 2 * std::numbers::pi * frequency / rate;
  double alpha = std::sin(w) / (2 * q);
  double a0 = 1 + alpha;
  biquad f;
  double c = std::cos(w);
  if (kind == "hp") {
    f.b0 = (1 + c) / 2;
    f.b1 = -(1 + c);
    f.b2 = (1 + c) / 2;
  } else {
    f.b0 = (1 - c) / 2;
    f.b1 = 1 - c;
    f.b2 = (1 - c) / 2;
  }
  f.a1 = -2 * c;
  f.a2 = 1 - alpha;
  f.b0 /= a0;
  f.b1 /= a0;
  f.b2 /= a0;
  f.a1 /= a0;
  f.a2 /= a0;
  return f;
}

double fxAmount(const SnapshotPtr& world, std::string_view id) {
  if (!world || id.empty()) return 1;
  const Ped* ped = world->ped(id);
  if (!ped) return 1;
  const Player& p = world->PlayerState;
  double dx = ped->X - p.X, dy = ped->Y - p.Y, dz = ped->Z - p.Z;
  double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d <= 1.5) return 0;
  if (d >= 10) return 1;
  // Linear between the two limits: at 5.75 m it is 4.25 / 8.5, so 0.5.
  return (d - 1.5) / 8.5;
}

PCM gameVoiceFXFor(const PCM& pcm, std::string_view id, std::string_view volumeClass) {
  std::string_view environment = speakerIndoors(id) ? "indoor" : "outdoor";
  double echo = environment == "outdoor" ? 0.045 : 0;
  SnapshotPtr world = currentWorld();
  if (world) {
    const Ped* ped = world->ped(id);
    const Player& p = world->PlayerState;
    // A speaker in a vehicle gets the cabin sound when it is the player's, or when the player also
    // sits in one less than 3 m away, measured without height.
    if (ped && ped->Veh && (ped->InPV || (p.Veh && std::hypot(ped->X - p.X, ped->Y - p.Y) < 3))) {
      environment = "cabin";
      echo = 0;
    }
  }
  double closeness = 1 - fxAmount(world, id);
  double drive = 0, highPass = 0;
  if (volumeClass == "shout") {
    drive = 1.8;
    // Only outdoors, so a shout in a cabin or a room keeps the echo at 0.
    if (environment == "outdoor") echo = 0.09;
  } else if (volumeClass == "whisper") {
    highPass = 320;
    echo = 0;
  }
  return gameVoiceFXOpt(pcm, environment, drive, highPass, echo, closeness);
}

PCM gameVoiceFXOpt(const PCM& pcm, std::string_view environment, double drive, double highPass, double echoLevel,
                   double closeness) {
  if (pcm.Data.empty() || pcm.Rate < 8000) return pcm;
  const std::size_t n = pcm.Data.size();
  const double f = pcm.Rate;
  const double e = std::clamp(1 - closeness, 0.0, 1.0);
  std::vector<double> x(n);
  for (std::size_t k = 0; k < n; ++k) x[k] = pcm.Data[k] / 32768.0;

  biquad hp = newBiquad("hp", f, highPass > 0 ? highPass : 110, 0.707);
  // The 0.45 factor keeps the cutoff below half the sample rate: 3600 Hz at a rate of 8000, while
  // 24000 gets the full 7500.
  biquad lp = newBiquad("lp", f, std::min(7500.0, 0.45 * f), 0.707);
  // The filters carry state from sample to sample, so the samples must pass once and in order.
  for (double& v : x) v = e * lp.process(hp.process(v)) + (1 - e) * v;

  // Samples are scaled to the peak before tanh and back after it, so the peak stays put and
  // quieter parts rise: with drive 1.8, half the peak becomes about 0.76 of it.
  if (drive > 1) {
    double peak = 0;
    for (double v : x) peak = std::max(peak, std::abs(v));
    if (peak > 0.000001)
      for (double& v : x) v = std::tanh(v / peak * drive) / std::tanh(drive) * peak;
  }

  // Per-sample smoothing factors for an envelope that rises in about 5 ms and falls in about 120
  // ms.
  const double attack = std::exp(-1 / (0.005 * f)), release = std::exp(-1 / (0.12 * f));
  double envelope = 0;
  for (double& v : x) {
    double a = std::abs(v);
    double factor = a > envelope ? attack : release;
    envelope = envelope * factor + (1 - factor) * a;
    // Above 0.1 the level grows only with the cube root: a steady envelope of 0.8 gives 8^(-2/3) =
    // 0.25, bringing it down to 0.2.
    if (envelope > 0.1) v *= std::pow(envelope / 0.1, -2.0 / 3.0);
  }

  // Only samples above 0.003 count towards the loudness, so pauses don't make a line seem quieter
  // and get it raised too far.
  double sum = 0;
  std::size_t active = 0;
  for (double v : x) {
    if (std::abs(v) > 0.003) {
      sum += v * v;
      ++active;
    }
  }
  if (active > 0) {
    double rms = std::sqrt(sum / static_cast<double>(active));
    if (rms > 0.00001) {
      double gain = std::pow(10.0, dialogueTargetDB() / 20) / rms;
      for (double& v : x) v *= gain;
    }
  }

  const Room& room = roomOf(environment);
  const std::size_t total = n + static_cast<std::size_t>(std::floor(room.tail * f));
  std::vector<double> wet(total, 0.0);
  auto input = [&](std::size_t k) { return k < n ? x[k] : 0.0; };
  for (double delayMs : room.combsMs) {
    auto delay = static_cast<std::size_t>(std::floor(f * delayMs / 1000));
    std::vector<double> ring(std::max<std::size_t>(delay, 1), 0.0);
    double s = 0;
    // Each ring returns what was written one delay earlier; s dulls it before it is fed back, so
    // later repeats lose their highs.
    for (std::size_t k = 0; k < total; ++k) {
      double& slot = ring[k % ring.size()];
      double u = slot;
      s = 0.6 * s + 0.4 * u;
      slot = input(k) + room.feedback * s;
      wet[k] += 0.25 * u;
    }
  }
  {
    // An all-pass stage of 5 ms that blurs the separate comb repeats without changing the balance
    // of frequencies.
    std::vector<double> ring(std::max<std::size_t>(static_cast<std::size_t>(std::floor(0.005 * f)), 1), 0.0);
    for (std::size_t k = 0; k < total; ++k) {
      double& slot = ring[k % ring.size()];
      double t = slot;
      double v = 0.5 * t + wet[k];
      slot = v;
      wet[k] = t - 0.5 * v;
    }
  }
  if (echoLevel * e > 0 && environment == "outdoor") {
    auto lag = static_cast<std::size_t>(std::floor(0.095 * f));
    double s = 0;
    // Divided by the wet share applied in the final mix, so the echo ends up at echoLevel * e:
    // outdoors with e = 1, 0.045 / 0.15 = 0.3 here and 0.045 there.
    double scale = echoLevel * e / std::max(3 * e * room.wet, 0.01);
    for (std::size_t k = lag; k < total; ++k) {
      s = 0.5 * input(k - lag) + 0.5 * s;
      wet[k] += scale * s;
    }
  }

  std::vector<double> y(total);
  double peak = 0;
  for (std::size_t k = 0; k < total; ++k) {
    y[k] = 3 * e * room.wet * wet[k] + (1 - 0.5 * e * room.wet) * input(k);
    peak = std::max(peak, std::abs(y[k]));
  }
  // The clip is only ever turned down, as a whole, so peaks above 0.97 aren't clipped.
  double scale = peak > 0.97 ? 0.97 / peak : 1.0;
  // The clip starts at its full length with the tail; near-silent samples are then taken off the
  // end, but never below the input's n.
  PCM out;
  out.Rate = pcm.Rate;
  out.Words = pcm.Words;
  out.Data.resize(total);
  for (std::size_t k = 0; k < total; ++k)
    out.Data[k] = static_cast<std::int16_t>(std::trunc(std::clamp(y[k] * scale * 32767, -32768.0, 32767.0)));
  while (out.Data.size() > n && std::abs(static_cast<int>(out.Data.back())) < 30) out.Data.pop_back();
  return out;
}

}  // namespace corvane::speech
