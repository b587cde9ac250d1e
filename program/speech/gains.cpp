/*
 * Turns a speaker's position into left and right gains and a muffle amount. spatialFor takes fresh
 * position fixes or else the world snapshot, works out direction and distance, and applies the
 * loudness curve and then occlusion. The curve comes from samples that noteVanillaLevel collects
 * and speechCurve fits on each call; their shared queue is guarded by a mutex. radioBoost is
 * separate and is not applied inside spatialFor.
 */
#include "program/speech/gains.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/link/game_state.h"
#include "program/speech/senses_port.h"
#include "program/speech/speaker_state.h"
#include "program/speech/utterances.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLevelSamples = 80;
constexpr auto kFreshFix = 400ms;

struct levelSample {
  double dist = 0;
  double db = 0;
};

// The loudness of the game's own lines (a part of the program).
struct LevelState {
  std::mutex mutex;  // guards samples
  std::deque<levelSample> samples;
};
LevelState& levelState() { return part<LevelState>(); }

// A configured radius below 5, zero included, is taken as unusable and replaced by 16.
double nearbyRadius(const Config& c) { return c.NearbyRadius < 5 ? 16.0 : c.NearbyRadius; }

double distance3(double dx, double dy, double dz) { return std::sqrt(dx * dx + dy * dy + dz * dz); }

}  // namespace

// Heading 0 points along +Y and grows counter-clockwise: a player due +X of the camera gives -90.
// Within 1 m the direction would be too unsteady, so the camera's own heading stands in.
double camHeading(const std::optional<Point>& player, double cameraX, double cameraY, double cameraHeading) {
  if (player) {
    double dx = player->X - cameraX, dy = player->Y - cameraY;
    if (std::hypot(dx, dy) > 1.0) return std::atan2(-dx, dy) * 180.0 / std::numbers::pi;
  }
  return cameraHeading;
}

Gains spatialFor(std::string_view id, double base) {
  double g = base > 0 ? base : 1.0;
  if (id.empty()) return {g, g, 0};
  auto state = speakerState(id);
  // The dead are silent, and so are the unconscious, except for the one speaker currently allowed
  // to groan.
  if (state.dead || (state.unconscious && groanSpeaker() != id)) return {0, 0, 1};

  Point listener, speaker;
  double heading = 0;
  auto fixes = speakerFixes(id);
  SystemTime now = clock().now();
  // Both fixes must be fresh; pairing a new speaker position with an old camera would put the
  // voice in the wrong direction.
  if (fixes.speaker && now - fixes.speaker->At < kFreshFix && now - fixes.camera.At < kFreshFix) {
    listener = {fixes.camera.X, fixes.camera.Y, fixes.camera.Z};
    heading = fixes.camera.Heading;
    speaker = {fixes.speaker->X, fixes.speaker->Y, fixes.speaker->Z};
  } else {
    SnapshotPtr world = currentWorld();
    if (!world) return {g, g, 0};
    const Ped* ped = world->ped(id);
    // A speaker missing from the snapshot has no position, so the voice plays centred, at 0.4 of
    // the base and half muffled.
    if (!ped) return {0.4 * g, 0.4 * g, 0.5};
    const Camera& cam = world->Cam;
    const Player& p = world->PlayerState;
    listener = {cam.X, cam.Y, cam.Z};
    heading = camHeading(Point{p.X, p.Y, p.Z}, cam.X, cam.Y, cam.RZ);
    speaker = {ped->X, ped->Y, ped->Z + 0.6};
  }

  ConfigRef c = C();
  double dx = speaker.X - listener.X, dy = speaker.Y - listener.Y, dz = speaker.Z - listener.Z;
  double dh = std::hypot(dx, dy);
  double d = distance3(dx, dy, dz);
  double h = heading * std::numbers::pi / 180.0;
  double pan = 0, behind = 0;
  // Directly above or below the listener there is no horizontal direction; pan and behind stay 0,
  // which also avoids dividing by zero.
  if (dh > 0.01) {
    // Projects the direction onto the listener's right: -1 is fully left, 1 fully right. The next
    // line does the same with the forward axis and keeps only the part behind, 0 to 1.
    pan = (std::cos(h) * dx + std::sin(h) * dy) / dh;
    behind = std::max(0.0, -(-std::sin(h) * dx + std::cos(h) * dy) / dh);
  }
  double floor = speakerIndoors(id) ? 0.12 : 0.3;
  // Slope is in dB per tenfold distance: -20 at 10 m gives 10^(-20/20) = 0.1. Distances below 1 m
  // count as 1, so closeness never raises the gain above the base.
  double G = std::pow(10.0, speechCurve().slope * std::log10(std::max(d, 1.0)) / 20.0);
  double R = nearbyRadius(*c);
  // With a radius of 16, a speaker at 19 m keeps half the gain and one at 22 m is silent.
  if (d > R) G *= std::max(0.0, 1.0 - (d - R) / 6.0);
  // A speaker directly behind at 16 m gets 0.25 + 0.25 = 0.5.
  double M = std::min(0.85, 0.25 * behind + std::max(0.0, (d - 6.0) / 40.0));
  auto [o, m] = occlusion(id);
  if (o < 1) {
    M = std::min(0.93, M + m);
    G *= o;
  }
  // Maps pan to an angle from 0 to 90 degrees. Centred, both ears get factor 1; fully right with
  // floor 0.3, the left still gets 0.3 and the right about 1.29.
  double a = (pan + 1) * std::numbers::pi / 4;
  double left = std::min(2.2, (std::cos(a) * std::numbers::sqrt2 * (1 - floor) + floor) * G * g);
  double right = std::min(2.2, (std::sin(a) * std::numbers::sqrt2 * (1 - floor) + floor) * G * g);
  return {left, right, M};
}

bool speakerIndoors(std::string_view id) {
  SnapshotPtr world = currentWorld();
  if (!world) return false;
  // The player's interior decides whenever the speaker's own is absent or not above 0.
  if (const Ped* ped = world->ped(id); ped && ped->Int && *ped->Int > 0) return true;
  return world->PlayerState.Interior != 0;
}

std::pair<double, double> occlusion(std::string_view id) {
  if (id.empty() || !C()->VoiceOcclusion) return {1, 0};
  SnapshotPtr world = currentWorld();
  if (!world) return {1, 0};
  const Ped* ped = world->ped(id);
  if (!ped) return {1, 0};
  const Player& player = world->PlayerState;
  // Sharing a cabin turns off every reduction below. When InPV is not set, two occupied vehicles
  // within 3 m horizontally count as the same one.
  bool cabin = ped->Veh && (ped->InPV || (player.Veh && std::hypot(ped->X - player.X, ped->Y - player.Y) < 3));
  double o = 1, m = 0;
  if (!cabin) {
    // An absent Open value counts as a closed car.
    if (ped->Veh && !ped->Open.value_or(false)) {
      o = 0.55;
      m = 0.5;
    }
    // Two separate cars multiply: 0.55 * 0.7 = 0.385, with a muffle of 0.85 that the return cuts
    // to 0.8.
    if (player.Veh) {
      o *= 0.7;
      m += 0.35;
    }
  }
  // Different interiors and a blocked line of sight are alternatives, so one wall is not counted
  // twice. Within 2 m a blocked line of sight is ignored.
  if (ped->Int && *ped->Int >= 0 && *ped->Int != player.Interior && !cabin) {
    o *= 0.4;
    m += 0.6;
  } else if (ped->LOS && !*ped->LOS && !cabin &&
             distance3(ped->X - player.X, ped->Y - player.Y, ped->Z - player.Z) > 2) {
    o *= 0.75;
    m += 0.3;
  }
  return {o, std::min(0.8, m)};
}

double radioBoost(std::string_view id, std::string_view volumeClass) {
  double boost = C()->RadioVoiceBoost;
  if (id.empty() || volumeClass == "whisper" || volumeClass == "phone" || boost <= 1) return 1;
  SnapshotPtr world = currentWorld();
  if (!world || !world->PlayerState.Veh || !radioOn(world->PlayerState.Radio)) return 1;
  const Ped* ped = world->ped(id);
  return ped && ped->Veh && ped->InPV ? boost : 1;
}

// Station 0 is off without a lookup; otherwise the name decides, compared in upper case, and an
// empty name counts as on.
bool radioOn(std::int64_t station) {
  if (station == 0) return false;
  std::string name(trimSpace(portOf<SensesPort>()->stationName(station)));
  for (char& ch : name)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return name != "OFF" && name != "RADIO OFF" && name.find("RADIO_OFF") == std::string::npos;
}

// Leaving out near-silent samples keeps pauses from lowering the level of a line.
double activeRMS(const PCM* pcm) {
  if (!pcm) return 0;
  double sum = 0;
  std::size_t active = 0;
  for (std::int16_t s : pcm->Data) {
    double x = s / 32768.0;
    if (std::abs(x) > 0.003) {
      sum += x * x;
      ++active;
    }
  }
  if (active == 0 || active < pcm->Data.size() / 10) return 0;
  return std::sqrt(sum / static_cast<double>(active));
}

void noteVanillaLevel(const PCM& pcm, double distance) {
  double level = activeRMS(&pcm);
  // A level of 0 marks too little sound to measure and must not reach log10.
  if (level <= 0 || distance <= 0 || distance > 45) return;
  auto& state = levelState();
  std::lock_guard lock(state.mutex);
  state.samples.push_back({distance, 20 * std::log10(level)});
  while (state.samples.size() > kLevelSamples) state.samples.pop_front();
}

SpeechCurve speechCurve() {
  // Copied under the lock so that the fit runs without holding up noteVanillaLevel.
  std::vector<levelSample> samples;
  {
    auto& state = levelState();
    std::lock_guard lock(state.mutex);
    samples.assign(state.samples.begin(), state.samples.end());
  }
  SpeechCurve curve;
  curve.samples = static_cast<int>(samples.size());
  if (samples.size() < 8) return curve;
  // Least squares of dB against log10 of the distance. Since log10(1) is 0, the line's intercept
  // is the level at 1 m.
  double n = static_cast<double>(samples.size()), sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (const auto& s : samples) {
    double x = std::log10(std::max(s.dist, 1.0));
    sx += x;
    sy += s.db;
    sxy += x * s.db;
    sxx += x * x;
  }
  double denominator = n * sxx - sx * sx;
  // Samples all taken at one distance make the denominator about 0 and define no slope, hence the
  // -20.
  double slope = denominator > 0.000001 ? (n * sxy - sx * sy) / denominator : -20;
  curve.slope = std::clamp(slope, -35.0, -8.0);
  // Computed from the clamped slope, so that before its own clamp the line still passes through
  // the average sample.
  curve.levelAt1m = std::clamp((sy - curve.slope * sx) / n, -40.0, -12.0);
  return curve;
}

double dialogueTargetDB() { return std::clamp(speechCurve().levelAt1m, -34.0, -18.0); }

// With no samples it reads -23 dBFS at 1 m, -37 dB at 5 m and -47 dB at 15 m.
std::string speechCurveText() {
  SpeechCurve c = speechCurve();
  std::string source = c.samples >= 8 ? fmt::format("measured from {} game lines", c.samples)
                                      : fmt::format("default until 8 game lines are measured ({} so far)", c.samples);
  return fmt::format("{:.0f} dBFS at 1 m, {:.0f} dB at 5 m, {:.0f} dB at 15 m ({})", c.levelAt1m,
                     c.levelAt1m + c.slope * std::log10(5.0), c.levelAt1m + c.slope * std::log10(15.0), source);
}

}  // namespace corvane::speech
