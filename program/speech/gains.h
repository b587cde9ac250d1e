#pragma once
// Where a voice is heard from: left and right gains and a muffle amount for one speaker, relative to
// the game camera, quieter with distance along the loudness curve of the game's own dialogue, fading out
// 6 m beyond the nearby radius, muffled from behind, far away and through cars and walls, raised over
// the car radio for a passenger. The curve is learned from the game's lines as they are heard.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "program/speech/pcm.h"

namespace corvane::speech {

struct Gains {
  double left = 0, right = 0, muffle = 0;
};

// Gains for a speaker at a base gain (not above 0 counts as 1): each at most 2.2; the base gain when
// there is no speaker or no snapshot. Any task.
Gains spatialFor(std::string_view id, double base);

struct Point {
  double X = 0, Y = 0, Z = 0;
};
// The listener's heading in degrees: from the camera towards the player when they are more than 1 m
// apart horizontally, else the camera's own.
double camHeading(const std::optional<Point>& player, double cameraX, double cameraY, double cameraHeading);

bool speakerIndoors(std::string_view id);
// (gain factor, added muffle) through car bodies, interiors and walls.
std::pair<double, double> occlusion(std::string_view id);
// radio_voice_boost for a passenger of the player's car while its radio plays; else 1.
double radioBoost(std::string_view id, std::string_view volumeClass);
bool radioOn(std::int64_t station);

// The root mean square of the samples above 0.003 (of full scale), when they are at least a tenth of
// all; else 0.
double activeRMS(const PCM* pcm);
// Keeps the loudness of one clean game line heard at distance metres (the last 80 are kept).
void noteVanillaLevel(const PCM& pcm, double distance);

struct SpeechCurve {
  int samples = 0;
  double levelAt1m = -23;  // dBFS
  double slope = -20;      // dB per tenfold distance
};
SpeechCurve speechCurve();
// The curve's level at 1 m, kept to -34 .. -18 dBFS.
double dialogueTargetDB();
std::string speechCurveText();

}  // namespace corvane::speech
