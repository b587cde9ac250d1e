// "vehs": up to 12 vehicles within 60 m in the game's order, and the end of the snapshot line.
#include "plugin/host/native_call.h"
#include "plugin/world/snapshot_internal.h"
#include "plugin/world/snapshot_line.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {

// Walks a copy of the game's nearby-vehicle list and writes each accepted vehicle as one object in
// "vehs", together with its driver and a mark for the player's own. When the list native is not
// usable there is no "vehs" key at all; an empty or refused list gives an empty array.
void writeVehicles(const SnapshotPass& pass) {
  constexpr std::uint64_t kNearbyVehicles = 0x05def27d30079634ull;
  constexpr std::uint64_t kModel = 0x6def2c9a2589560cull;
  constexpr std::uint64_t kDriverSeat = 0x8f49ac9944bf22ddull;
  if (!usable<kNearbyVehicles>()) return;
  static EntityId entries[256];
  const std::uint64_t n = copyGameList(kNearbyVehicles, pass.player, false, entries, 256);
  key("vehs");
  lineAppendChar('[');
  if (n > 0) {
    // Becomes zero if that native was switched off since; as zero ids are skipped below, no
    // vehicle is then marked "mine".
    EntityId mine = again(nativeSite<0xe5d157829f6b52feull>, pass.vehicle);  // as the pass read it
    int written = 0;
    // Only accepted vehicles count towards the 12, so skipped entries do not use up places.
    for (std::uint64_t i = 0; i < n && written < 12; ++i) {
      EntityId id = entries[i];
      if (id.isZero()) continue;
      if (!entityBool<0xd1f0e9882bd42914ull>(id)) continue;
      Vec3 at = native<0x6c660bb25792a0f9ull>().id(id).integer(0).run().vec3();
      float d = distance3(at, pass.position);
      if (d > 60.0f) continue;
      if (written > 0) lineAppendChar(',');
      lineAppendChar('{');
      keyId("id", id);
      keyModel("mk", usable<kModel>() ? native<kModel>().id(id).run().uint64() : 0);
      keyFloat("x", at.x);
      keyFloat("y", at.y);
      keyFloat("z", at.z);
      keyFloat("sp", entityFloat<0x5acc207e04945aefull>(id));
      if (usable<kDriverSeat>()) {
        EntityId driver = native<kDriverSeat>().id(id).integer(-1).run().entity();
        if (!driver.isZero()) keyId("drv", driver);
      }
      if (id == mine) keyTrue("mine");
      // written still excludes this vehicle, so the first eight entries qualify: a ninth one gets
      // no details even at 10 m.
      if (written < 8 && d < 40.0f) snapVehicleInfo(id);
      lineAppendChar('}');
      ++written;
    }
  }
  lineAppendChar(']');
}

}  // namespace corvane::plugin::world
