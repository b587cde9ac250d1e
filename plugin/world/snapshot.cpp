// One snapshot pass: the gates, the people list, then the "snap" line from top to bottom.
#include <cstring>

#include "platform/embedded.h"
#include "plugin/host/frame.h"
#include "plugin/host/host.h"
#include "plugin/host/native_call.h"
#include "plugin/world/snapshot_internal.h"
#include "plugin/world/snapshot_line.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {
namespace {

// Builds and sends one "snap" line for each buildSnapshot call that finds an existing player. The
// player's id and position come first, because the people list and the nearby-people work depend
// on them; then aim, vehicle, count and time are read, and the filled SnapshotPass goes from
// writer to writer, each appending to the same open line. Passes that stop at a gate send nothing
// and are not counted.
std::uint32_t passCount = 0;

constexpr std::uint64_t kPlayerPerson = 0x6471f11ff69d8a77ull;
constexpr std::uint64_t kExists = 0xd1f0e9882bd42914ull;
constexpr std::uint64_t kPosition = 0x6c660bb25792a0f9ull;
constexpr std::uint64_t kPersonVehicle = 0xe5d157829f6b52feull;
constexpr std::uint64_t kModel = 0x6def2c9a2589560cull;

// Explosions, camera, game timer, focus, clock and weather: read afresh for every line.
void writeCamera() {
  Vec3 position = native<0x13d4be90acad1fdaull>().run().vec3();
  Vec3 rotation = native<0x7a22d9359fd97a42ull>().integer(2).run().vec3();
  openObject("cam");
  keyFloat("x", position.x);
  keyFloat("y", position.y);
  keyFloat("z", position.z);
  keyFloat("rx", rotation.x * kDegreesPerRadian);
  keyFloat("ry", rotation.y * kDegreesPerRadian);
  keyFloat("rz", rotation.z * kDegreesPerRadian);
  closeObject();
}

void writeClockAndWeather(const SnapshotPass& pass) {
  constexpr std::uint64_t kTimer = 0x582c0998b0981713ull;
  // -1 marks a timer that cannot be read, so it is not mistaken for time 0.
  keyInt("gt", usable<kTimer>() ? native<kTimer>().run().int32() : -1);
  keyBool("fg", platform::gameWindowInFront());
  struct Member {
    Key key;
    std::uint64_t hash;
  };
  // The table's order is the order of the keys. Native takes the hash at run time, which the loop
  // needs, since native<> wants it as a template argument.
  static constexpr Member kClock[] = {{"h", 0x3d4e6e6637d30df7ull},   {"m", 0x47dc2440b1e9ddceull},
                                      {"dow", 0x804cff89b22fd2b3ull}, {"day", 0x3abb7f5a20d02869ull},
                                      {"mon", 0x86154e53d2bb1703ull}, {"yr", 0x73b5b7451ec9235dull}};
  openObject("clock");
  for (const Member& m : kClock) keyInt(m.key, Native(m.hash).run().int32());
  closeObject();
  openObject("weather");
  keyUint("prev", native<0x4358cd16b414bd51ull>().run().uint32());
  keyUint("next", native<0x09d5557caefde2c9ull>().run().uint32());
  if (usable<0x3ecfddb46ce4a0b3ull>()) {
    float rain = native<0x3ecfddb46ce4a0b3ull>().run().real();
    // A value outside the range, or NaN, leaves the key out.
    if (rain >= 0.0f && rain < 100.0f) keyFloat("rain", rain);
  }
  if (usable<0xcbd0eb0df539864dull>()) {
    // The native fills three buffers, of which only c[0] is used; a and b are there to receive its
    // other output.
    alignas(8) float a[4] = {}, b[4] = {}, c[4] = {};
    native<0xcbd0eb0df539864dull>().address(a).address(b).address(c).run();
    if (c[0] >= 0.0f && c[0] <= 1.0f) keyFloat("mix", c[0]);
  }
  closeObject();
  constexpr std::uint64_t kExplosion = 0x27d3446f29d227b9ull;
  keyBool("explosion",
          usable<kExplosion>() && native<kExplosion>().integer(-1).vector(pass.position).real(80.0f).run().boolean());
}

}  // namespace

std::uint32_t snapshotCount() { return passCount; }

void writeWorldKeys(const SnapshotPass& pass) {
  writeCamera();
  writeClockAndWeather(pass);
}

void buildSnapshot() {
  SnapshotPass pass;
  pass.player = native<kPlayerPerson>().run().entity();
  if (pass.player.isZero()) return;
  if (isNativeSwitchedOff(kExists) || !entityBool<kExists>(pass.player)) return;
  pass.position = native<kPosition>().id(pass.player).integer(0).run().vec3();
  // Must run before the count is copied from the list on the next line.
  buildPeopleList(pass.player, pass.position);
  driverState().peopleCount = peopleList().count;
  tendPeopleNearPlayer(pass.player, pass.position);

  // Stays zero, and is written that way, unless the test below says there is a target to fetch.
  EntityId aim;
  std::int32_t index = native<0x26a8372bb81c7a4full>().run().int32();
  if (native<0xb41e31626c906982ull>().integer(index).run().boolean()) {
    alignas(8) std::uint8_t buffer[16] = {};
    native<0xf47cf152597e83eeull>().integer(index).address(buffer).run();
    // The buffer's 16 bytes are the two 64-bit halves of the id, first half first.
    std::memcpy(&aim.first, buffer, 8);
    std::memcpy(&aim.second, buffer + 8, 8);
  }
  pass.vehicle = native<kPersonVehicle>().id(pass.player).integer(0).run().entity();

  // Raised only past the gates, so the first line sent has count 1.
  pass.count = ++passCount;
  pass.now = nowMs();
  lineBegin(link::MessageType::Snap);
  keyInt("ms", static_cast<std::int64_t>(pass.now));
  // Goes ahead of the other writers because it fills pass.stealth, and they receive the pass as
  // const.
  writePlayer(pass, aim);
  writeWorldKeys(pass);
  writePeople(pass);
  writeVehicles(pass);
  lineAppendChar('}');
  lineSend();
}

}  // namespace corvane::plugin::world
