// The look: what lies on the camera's line of sight, found by the game's asynchronous probe. A probe
// starts in one pass and is read in a later one, so no pass waits; the written look is the last
// finished probe's result.
#include <cstring>

#include "plugin/host/native_call.h"
#include "plugin/world/snapshot_internal.h"
#include "plugin/world/snapshot_line.h"

namespace corvane::plugin::world {
namespace {

constexpr std::uint64_t kStartProbe = 0xc22b06f181160a27ull;
constexpr std::uint64_t kReadProbe = 0xaef704e212175383ull;
constexpr std::uint64_t kEntityKind = 0x5b994b1f68096953ull;
constexpr std::uint64_t kExists = 0xd1f0e9882bd42914ull;
constexpr std::uint64_t kModel = 0x6def2c9a2589560cull;
constexpr float kPi = 3.14159265f;
constexpr float kProbeLength = 30.0f;

// Kept between passes. A non-zero handle means a probe is under way; the fields from hit down hold
// the last result taken, so they stay valid while the next probe runs.
struct LookProbe {
  std::int32_t handle = 0;
  std::uint64_t startMs = 0;
  bool hit = false;
  Vec3 position;
  EntityId entity;
  std::int32_t kind = 0;
} probe;

// Single-precision sine by a short series after bringing the angle into [-pi, pi].
float sine(float x) {
  while (x > kPi) x -= 2.0f * kPi;
  while (x < -kPi) x += 2.0f * kPi;
  float x2 = x * x;
  // The Taylor series up to x^9 in nested form: x - x^3/6 + x^5/120 and so on. It is weakest at
  // the ends of the range, where sine(pi) gives about 0.007 instead of 0.
  return x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f * (1.0f - x2 / 72.0f))));
}
float cosine(float x) { return sine(x + kPi / 2.0f); }

void takeResult(std::uint64_t now) {
  // Zeroed first, so a read that writes nothing counts as no hit with no entity.
  alignas(8) std::uint8_t hit[16] = {}, end[16] = {}, normal[16] = {}, entity[16] = {};
  std::int32_t status =
      Native(kReadProbe).integer(probe.handle).address(hit).address(end).address(normal).address(entity).run().int32();
  // Status 1 keeps the handle, and the next pass asks again. After 1000 ms the probe is given up:
  // whatever the buffers hold is taken and the handle cleared, so a stuck probe cannot block new
  // ones.
  if (status == 1 && now - probe.startMs < 1000) return;
  probe.hit = hit[0] != 0;
  probe.handle = 0;
  float xyz[3];
  std::memcpy(xyz, end, 12);
  probe.position = {xyz[0], xyz[1], xyz[2]};
  std::memcpy(&probe.entity.first, entity, 8);
  std::memcpy(&probe.entity.second, entity + 8, 8);
  probe.kind = probe.hit && !probe.entity.isZero() && usable(kEntityKind) ? entityInt(kEntityKind, probe.entity) : 0;
}

void startProbe(const EntityId& player, std::uint64_t now) {
  // Starts are at least 250 ms apart, counted from the last start, even if that one returned
  // handle 0.
  if (now - probe.startMs < 250) return;
  Vec3 camera = Native(0x13d4be90acad1fdaull).run().vec3();
  Vec3 rotation = Native(0x7a22d9359fd97a42ull).integer(2).run().vec3();
  float pitch = rotation.x, yaw = rotation.z;
  // A unit vector from angles in radians: yaw 0 and pitch 0 look along +y, so the probe ends 30
  // units further on in y.
  Vec3 direction{-sine(yaw) * cosine(pitch), cosine(yaw) * cosine(pitch), sine(pitch)};
  Vec3 end{camera.x + kProbeLength * direction.x, camera.y + kProbeLength * direction.y,
           camera.z + kProbeLength * direction.z};
  probe.handle = Native(kStartProbe).vector(camera).vector(end).integer(31).id(player).integer(7).run().int32();
  probe.startMs = now;
}

}  // namespace

void writeLook(const SnapshotPass& pass) {
  if (usable(kStartProbe) && usable(kReadProbe)) {
    // One step a pass, either reading or starting, so a new probe starts at the earliest in the
    // pass after a result was taken.
    if (probe.handle != 0) takeResult(pass.now);
    else startProbe(pass.player, pass.now);
  }
  if (!probe.hit) return;
  openObject("look");
  keyInt("t", probe.kind);
  if (!probe.entity.isZero()) {
    keyId("id", probe.entity);
    // The entity may have gone since the probe's result was taken, so its model is asked only
    // while it exists.
    if (usable(kModel) && entityBool(kExists, probe.entity))
      keyModel("mk", Native(kModel).id(probe.entity).run().uint64());
  }
  keyFloat("x", probe.position.x);
  keyFloat("y", probe.position.y);
  keyFloat("z", probe.position.z);
  keyFloat("d", distance3(probe.position, pass.position));
  closeObject();
}

}  // namespace corvane::plugin::world
