// Formation geometry: a fast sine and arc tangent for the headings the game answers (radians), and the
// place of each companion around the leader for the FORM settings.
#include <cmath>

#include "plugin/game/tasks.h"
#include "plugin/host/settings.h"

namespace corvane::plugin::game {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 2.0f * kPi;

}  // namespace

float distance(const Vec4& a, const Vec4& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vec4 pointOf(const char* argument) {
  link::Vector4 v = link::parseFloatList(argument);
  return Vec4{v.x, v.y, v.z, 0.0f};
}

float squaredFlat(float ax, float ay, float bx, float by) {
  float dx = ax - bx, dy = ay - by;
  return dx * dx + dy * dy;
}

float fastSine(float x) {
  // A heading the game got wrong (NaN, infinite or huge) must not spin the wrapping loop for ever.
  if (!std::isfinite(x)) return 0.0f;
  if (x > 64.0f * kPi || x < -64.0f * kPi) x = std::fmod(x, kTwoPi);
  while (x > kPi) x -= kTwoPi;
  while (x < -kPi) x += kTwoPi;
  float y = x < 0 ? -x : x;
  float p = (kPi - y) * y;
  float k = x >= 0 ? 16.0f : -16.0f;
  return k * p / (49.348026f - 4.0f * p);
}

float fastAtan2(float y, float x) {
  float ax = x < 0 ? -x : x;
  float ay = y < 0 ? -y : y;
  if (ax == 0.0f && ay == 0.0f) return 0.0f;
  float r = (ax < ay ? ax : ay) / (ax < ay ? ay : ax);
  float r2 = r * r;
  float t = r + r * r2 * (-0.32762277f + r2 * (0.15931422f - 0.046496473f * r2));
  float angle = ay > ax ? kPi / 2.0f - t : t;
  if (x < 0) angle = kPi - angle;
  if (y < 0) angle = -angle;
  return angle;
}

Offset2 formationOffset(int n, int m) {
  const FormationSettings& form = pluginSettings().formation;
  float side = n % 2 == 0 ? 1.0f : -1.0f;
  auto h = static_cast<float>(n / 2);
  float s = form.spacing;
  switch (form.kind) {
    case 1:  // line abreast
      return {side * s * (h + 1.0f), 0.0f};
    case 2:  // single file
      return {0.0f, -s * static_cast<float>(n + 1)};
    case 3:  // wedge
      return {side * s * (h + 1.0f), -s * (h + 1.0f)};
    case 4: {  // circle: a full turn shared by the companions
      float a = static_cast<float>(n) * kTwoPi / static_cast<float>(m > 1 ? m : 1) + kPi;
      return {s * fastSine(a), s * fastSine(a + kPi / 2.0f)};
    }
    default:  // pairs behind the leader, without the spacing
      return {side * 1.15f, h * -1.5f - 0.6f};
  }
}

}  // namespace corvane::plugin::game
