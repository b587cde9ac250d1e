// The player object of the snapshot: identity, body and state, the vehicle the player is in or last
// used, what the player is doing, the story couple's values and the wallet.
#include <cstring>
#include <initializer_list>

#include "plugin/host/host.h"
#include "plugin/host/native_call.h"
#include "plugin/world/game_memory.h"
#include "plugin/world/snapshot_internal.h"
#include "plugin/world/snapshot_line.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {
namespace {

// Writes the "player" object by asking the game for one value after another and appending each
// answer at once, so the order of the calls is the order of the keys. writePlayer drives it with
// the ids, position and time of the pass, and hands vehicles to writeVehicleState and writeCare.
// Two caches, tyresAndDoors and story, keep answers between passes and are renewed by the pass's
// clock. Optional values are guarded by usable: some keys are then left out, others fall back to
// false or 0.
std::uint32_t playerGroup = 0;  // the player's "grp" of the last snapshot

constexpr std::uint64_t kExists = 0xd1f0e9882bd42914ull;
constexpr std::uint64_t kPosition = 0x6c660bb25792a0f9ull;
constexpr std::uint64_t kPersonVehicle = 0xe5d157829f6b52feull;
constexpr std::uint64_t kModel = 0x6def2c9a2589560cull;
constexpr std::uint64_t kArmed = 0xf5c1568e3496f097ull;
constexpr std::uint64_t kEngine = 0xbc4ddf7e6f240053ull;
// A little above 1, so that a reading of 1.005 still counts as a full value while 1.02 is dropped.
constexpr float kFractionLimit = 1.01f;

// Flat tyres and open doors, taken at most once a second for the same vehicle.
struct TyreDoorCache {
  // Zero lies in no one's future, so the first call always refreshes.
  std::uint64_t nextRefreshMs = 0;
  EntityId vehicle;
  std::int32_t flat = 0;
  // One bit per door, not a count: doors 0 and 2 open give 1 + 4 = 5.
  std::int32_t doors = 0;
} tyresAndDoors;

// Renewed as a whole every five seconds. The starting values are the ones writePlayer leaves out
// of the line, so nothing is written for an answer that was never read.
struct StoryBlock {
  std::uint64_t nextRefreshMs = 0;
  std::int32_t stage = -1;
  bool brokenUp = false;
  std::int32_t jason = 0;
  std::int32_t lucia = 0;
} story;

// Both readings share one deadline, and a change of vehicle overrides it, so the numbers never
// belong to another vehicle. Refreshed at 5000, the same vehicle is answered from the cache until
// 6000, a different one is read at once.
void refreshTyresAndDoors(const EntityId& vehicle, std::uint64_t now) {
  TyreDoorCache& c = tyresAndDoors;
  if (now < c.nextRefreshMs && vehicle == c.vehicle) return;
  c.nextRefreshMs = now + 1000;
  c.vehicle = vehicle;
  // Cleared before the guards, so a native that is not usable reports nothing instead of an old
  // value.
  c.flat = 0;
  c.doors = 0;
  if (usable<0x0522993d57192214ull>() && usable<0x3ffeba819f9fd60aull>()) {
    std::int32_t wheels = entityInt<0x3ffeba819f9fd60aull>(vehicle);
    // Asks about six wheels at most, whatever count the game gives; a count of zero or less skips
    // the loop.
    for (std::int32_t i = 0; i < wheels && i < 6; ++i)
      if (native<0x0522993d57192214ull>().id(vehicle).integer(i).integer(0).run().boolean()) ++c.flat;
  }
  if (usable<0x187c68171888220cull>() && usable<0x098a5d55219febd4ull>()) {
    std::int32_t doors = entityInt<0x187c68171888220cull>(vehicle);
    for (std::int32_t i = 0; i < doors && i < 6; ++i)
      if (native<0x098a5d55219febd4ull>().id(vehicle).integer(i).run().real() > 0.3f) c.doors |= 1 << i;
  }
}

// Needs a vehicle in the pass. The four flags are written each time, false when their native is
// not usable, but a missing "vflat" or "vdoors" can mean either none or not known.
void writeVehicleState(const SnapshotPass& pass) {
  const EntityId& v = pass.vehicle;
  keyBool("vcol", nativeEntityBool<0x38b06f0020e78ae1ull>(v));
  keyBool("vbo", nativeEntityBool<0x03f9f3b7c0afd657ull>(v));
  keyBool("vroll", nativeEntityBool<0xe8c4a6c5dc9806c9ull>(v));
  keyBool("vfire", nativeEntityBool<0xac4b03aa1bbe659cull>(v));
  if (usable<kEngine>()) keyFloat("veng", entityFloat<kEngine>(v));
  refreshTyresAndDoors(v, pass.now);
  if (tyresAndDoors.flat != 0) keyInt("vflat", tyresAndDoors.flat);
  if (tyresAndDoors.doors != 0) keyInt("vdoors", tyresAndDoors.doors);
}

// Both ends are included, and NaN fails the comparisons, so it is refused as well.
bool plausibleFraction(float value) { return value >= 0.0f && value <= kFractionLimit; }

// Serves both the vehicle the player sits in and the one last used; "in" tells them apart. A
// measure that is not usable or not plausible is left out, while the object and its id are still
// written.
void writeCare(const EntityId& vehicle, bool in) {
  openObject("vcare");
  keyId("id", vehicle);
  keyBool("in", in);
  if (usable<0x9d3825ff88c2acf0ull>()) {
    float capacity = 0, level = 0;
    native<0x9d3825ff88c2acf0ull>().id(vehicle).address(&capacity).address(&level).run();
    // A capacity left at 0 fails the first test, so the division below never divides by zero. With
    // capacity 65 and level 13 the result is 0.2, and a slightly overfull level can give up to
    // about 1.01.
    if (capacity > 0.5f && capacity < 100000.0f && level >= 0.0f && level <= 1.01f * capacity)
      keyFloat("fuel", level / capacity);
  }
  if (usable<kEngine>()) {
    float engine = entityFloat<kEngine>(vehicle);
    if (plausibleFraction(engine)) keyFloat("eh", engine);
  }
  if (usable<0x81cc3e91bdeec47aull>()) {
    float body = entityFloat<0x81cc3e91bdeec47aull>(vehicle);
    if (plausibleFraction(body)) keyFloat("bh", body);
  }
  if (usable<0x5f92584040affa8bull>()) {
    // The constant is too large for a signed 32-bit integer; the cast passes the same bits on as a
    // negative number.
    std::uint32_t paint =
        native<0x5f92584040affa8bull>().id(vehicle).integer(static_cast<std::int32_t>(0xFDB508CBu)).run().uint32();
    if (paint != 0) keyUint("paint", paint);
  }
  closeObject();
}

// The deadline is moved before the reads. A native that is not usable at that moment leaves its
// field as it was at the last refresh.
void refreshStory(std::uint64_t now) {
  if (now < story.nextRefreshMs) return;
  story.nextRefreshMs = now + 5000;
  if (usable<0x079cc8acd422f8fdull>()) story.stage = native<0x079cc8acd422f8fdull>().run().int32();
  if (usable<0xd91f18c8268dcf73ull>()) story.brokenUp = native<0xd91f18c8268dcf73ull>().run().boolean();
  constexpr std::uint64_t kStatus = 0x6fd083ffcf8d1155ull;
  if (usable<kStatus>()) {
    // Takes the first answer that is neither 0 nor 6. If the first hash answers 6 and the second
    // 3, the result is 3; if both answer 6 it is 0, and writePlayer then writes no key.
    auto status = [](std::uint32_t first, std::uint32_t second) {
      for (std::uint32_t character : {first, second}) {
        std::int32_t s = native<kStatus>().integer(static_cast<std::int32_t>(character)).run().int32();
        if (s != 0 && s != 6) return s;
      }
      return 0;
    };
    story.jason = status(0x072B3FF4u, 0x257E5BACu);
    story.lucia = status(0xD058819Fu, 0x2FE5AF54u);
  }
}

}  // namespace

// The value stored by the latest writePlayer, so it is 0 until the first one has run.
std::uint32_t playerGroupHash() { return playerGroup; }

// Expects an open line and a pass whose player, position, vehicle and time are set. It also stores
// the stealth answer in the pass, which is why the pass is not const here.
void writePlayer(SnapshotPass& pass, const EntityId& aim) {
  const EntityId& me = pass.player;
  const bool inVehicle = !pass.vehicle.isZero();
  // Stays zero: the combat test below then asks about a fight with anyone.
  EntityId none;
  openObject("player");
  keyId("id", me);
  keyFloat("x", pass.position.x);
  keyFloat("y", pass.position.y);
  keyFloat("z", pass.position.z);
  keyFloat("h", entityFloat<0x91d0aaf83dcf226aull>(me) * kDegreesPerRadian);
  keyInt("hp", entityInt<0x158c3f087dc97878ull>(me));
  keyInt("maxhp", native<0x92e8f3c3ea28a89full>().id(me).integer(0).run().int32());
  keyInt("wanted", entityInt<0xf6740262543acd06ull>(me));
  keyBool("veh", inVehicle);
  keyFloat("speed", entityFloat<0x5acc207e04945aefull>(me));
  if (inVehicle) writeVehicleState(pass);

  bool armed = native<kArmed>().id(me).integer(7).run().boolean();
  keyBool("armed", armed);
  keyBool("shooting", entityBool<0x32f80e5ecb9e97d7ull>(me));
  keyBool("combat", native<0x9959d871b7a60e03ull>().id(me).id(none).run().boolean());
  keyInt("interior", entityInt<0xa89b909e4be89767ull>(me));
  keyBool("male", entityBool<0x8b7745b99260a055ull>(me));
  // Kept in full because two keys come from it: 0x1122334455667788 gives "model" its low half,
  // 1432778632, and "mk" all 16 digits.
  const std::uint64_t model = native<kModel>().id(me).run().uint64();
  keyUint("model", static_cast<std::uint32_t>(model));
  keyId("aim", aim);
  std::uint32_t group = usable<0x9d26a0fb82422fb7ull>() ? native<0x9d26a0fb82422fb7ull>().id(me).run().uint32() : 0u;
  // Stored even when it is 0, so a group from an earlier pass does not linger.
  playerGroup = group;
  keyUint("grp", group);
  std::uint32_t pc = pcHash(me);
  keyUint("pc", pc);
  std::uint32_t outfit = 0;
  if (pc != 0 && usable<0x8213fcac2369aa2bull>())
    outfit = native<0x8213fcac2369aa2bull>().integer(static_cast<std::int32_t>(pc)).run().uint32();
  keyUint("outfit", outfit);
  std::uint32_t street = 0, cross = 0;
  if (usable<0x4b3e1b3fd14bef8dull>())
    native<0x4b3e1b3fd14bef8dull>()
        .real(pass.position.x)
        .real(pass.position.y)
        .real(pass.position.z)
        .address(&street)
        .address(&cross)
        .run();
  keyUint("street", street);
  keyUint("cross", cross);
  keyModel("mk", usable<kModel>() ? again(nativeSite<kModel>, model) : 0);

  // Asked on foot too, with the zero id, so "vehmodel" is present in every player object; "vmk"
  // and "drv" need a vehicle.
  const std::uint64_t vehicleModel = native<kModel>().id(pass.vehicle).run().uint64();
  keyUint("vehmodel", static_cast<std::uint32_t>(vehicleModel));
  if (inVehicle) {
    if (usable<kModel>()) keyModel("vmk", again(nativeSite<kModel>, vehicleModel));
    if (usable<0x8f49ac9944bf22ddull>())
      keyBool("drv", native<0x8f49ac9944bf22ddull>().id(pass.vehicle).integer(-1).run().entity() == me);
  }

  if (usable<0xb0d3d66927f932d5ull>()) {
    EntityId carried = entityEntity<0xb0d3d66927f932d5ull>(me);
    // The order matters: the existence test comes before the last question, which is then asked
    // only about an entity that still exists.
    if (!carried.isZero() && entityBool<kExists>(carried) && entityInt<0xd225b15a307e896eull>(carried) != 0)
      keyId("carry", carried);
  }
  if (usable<0x20e676ec65b6801dull>()) keyBool("jkd", entityBool<0x20e676ec65b6801dull>(me));
  if (usable<0xba0129776f5f60c5ull>()) keyBool("arr", entityBool<0xba0129776f5f60c5ull>(me));

  keyBool("pdead", native<0x7736afc7cce82124ull>().id(me).integer(1).run().boolean());

  // Must come before the four story keys, which read the cache it renews.
  refreshStory(pass.now);
  if (story.stage >= 0) keyInt("srel", story.stage);
  if (story.brokenUp) keyTrue("sbroken");
  if (story.jason != 0) keyInt("stj", story.jason);
  if (story.lucia != 0) keyInt("stl", story.lucia);
  keyBool("phone",
          usable<0x7d0da88ad501ad08ull>() && native<0x7d0da88ad501ad08ull>().id(me).integer(0).run().boolean());
  pass.stealth = usable<0xd694cd2b5ed980b4ull>() && entityBool<0xd694cd2b5ed980b4ull>(me);
  keyBool("stealth", pass.stealth);
  keyBool("conv", usable<0x0fe6a1905d353621ull>() && native<0x0fe6a1905d353621ull>().integer(0).run().boolean());
  if (armed && usable<0x465fe2abc5781bb4ull>()) {
    // Remains 0 if the native writes nothing, and then no "wpn" key appears.
    std::uint32_t weapon = 0;
    native<0x465fe2abc5781bb4ull>().id(me).address(&weapon).integer(0).integer(0).run();
    if (weapon != 0) keyUint("wpn", weapon);
  }

  if (inVehicle && usable<0x0329d4db2fc4c2d5ull>()) keyUint("radio", native<0x0329d4db2fc4c2d5ull>().run().uint32());

  if (usable<0xa05c61368d6f8dcaull>()) keyBool("anysp", native<0xa05c61368d6f8dcaull>().run().boolean());
  if (const char* word = movementKind(me, inVehicle)) keyString("mv", word);

  if (inVehicle) {
    // snapVehicleInfo writes bare keys, so the object around them is opened and closed here.
    openObject("vinfo");
    snapVehicleInfo(pass.vehicle);
    closeObject();
    writeCare(pass.vehicle, true);
    if (usable<0x14e9193cddcca2cfull>()) keyBool("vstl", entityBool<0x14e9193cddcca2cfull>(pass.vehicle));
  } else {
    if (const char* word = roadKind(pass.position)) keyString("foot", word);
    // The argument 1 asks for the vehicle last used, where the pass asked with 0 for the present
    // one.
    EntityId last = native<kPersonVehicle>().id(me).integer(1).run().entity();
    if (!last.isZero() && entityBool<kExists>(last)) {
      Vec3 at = native<kPosition>().id(last).integer(0).run().vec3();
      // Farther than 25 m away the last vehicle is ignored and the line has no "vcare".
      if (distance3(at, pass.position) <= 25.0f) writeCare(last, false);
    }
  }
  writeWalletKeys(pass.now);
  writeLook(pass);
  closeObject();
}

}  // namespace corvane::plugin::world
