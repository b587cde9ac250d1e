// TAKECAR: up to four cars driving around the player between two distances are taken off the road,
// and their place, heading, speed and model are answered, so that Corvane.exe can put a person's own car
// in exactly that spot. Runs to the end inside the dispatcher's call.
#include "plugin/game/driving.h"
#include "plugin/game/game.h"
#include "plugin/game/records.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/native_shapes.h"
#include "plugin/world/snapshot_internal.h"

namespace corvane::plugin::game {
namespace {

// Answers one request by choosing driven cars from the game's vehicle list, moving each far below
// the road and writing what it was into a reply array. takeCarCommand reads the arguments, looks
// up the usable natives once, then passes each listed car to takeable and, if accepted, to
// takeCar. The position found by takeable is handed on, so the reply gives the place before the
// move. The reply is sent in every case, with an empty array when a required native is off or
// nothing fits.
constexpr std::uint64_t kNearbyVehicles = 0x05def27d30079634ull;
constexpr std::uint64_t kOccupant = 0x8f49ac9944bf22ddull;
constexpr std::uint64_t kExcludedCar = 0x272487e09ec3ea2aull;
constexpr std::uint64_t kPlace = 0xf9f5fd94f97bc258ull;
constexpr std::uint64_t kExcludedCar2 = 0xb24b442eec7e6f09ull;
constexpr std::uint64_t kClass = 0xb9a1d69f41f0839eull;
constexpr std::uint64_t kExcludedDriver = 0x73934974edacb3cbull;
constexpr std::uint64_t kDriverKind = 0x492847a4521d779dull;
constexpr std::uint64_t kPresence = 0x37b27ed0e86b4b03ull;
constexpr std::uint64_t kHidden = 0x294e68ab82610485ull;
constexpr int kMostCars = 4;
// Both the size of the static buffer and the limit given to the copy; the two must stay equal.
constexpr std::uint64_t kListLimit = 256;

bool switchedOff(std::uint64_t hash) { return !usable(hash); }

// Which of the tests that a switched-off native skips run in this command: looked up once, since no
// native changes state inside one command.
struct Skips {
  // True means the native is off and its step is left out.
  bool car2, vehicleClass, driver, kind, presence, hidden;
};

bool excludedClass(std::int32_t c) { return c == 8 || c == 13 || c == 14 || c == 15 || c == 16 || c == 18 || c == 21; }

EntityId occupant(const EntityId& car, std::int32_t seat) {
  EntityId out;
  callNativeShape11(kOccupant, &out, &car, seat);
  return out;
}

// The tests of the car and its driver, in their order; false at the first that fails.
bool takeable(const EntityId& car, const EntityId& playerCar, const Vec4& player, float near, float far,
              const Skips& skip, Vec4& at) {
  // On foot playerCar is the zero id, which cannot match here because zero cars are already turned
  // away.
  if (car.isZero() || !entityExists(car) || car == playerCar) return false;
  // Written before the remaining tests, so the caller may use it only when the result is true.
  at = positionOf(car);
  const float d = distance(at, player);
  // Both bounds are accepted: with 30 and 100, a car at exactly 30 or 100 passes and one at 29.9
  // does not.
  if (d < near || d > far) return false;
  if (callNativeShape08(kExcludedCar, &car)) return false;
  if (!skip.car2 && callNativeShape08(kExcludedCar2, &car)) return false;
  if (!skip.vehicleClass && excludedClass(callNativeShape05(kClass, &car))) return false;
  // Seat -1 is the driver's. A car without an existing driver is never taken, which leaves out
  // parked ones.
  const EntityId driver = occupant(car, -1);
  if (driver.isZero() || !entityExists(driver)) return false;
  if (!skip.driver && callNativeShape08(kExcludedDriver, &driver)) return false;
  if (companionSlotById(driver) || isProtectedCached(driver)) return false;
  if (!skip.kind) {
    const std::int32_t kind = callNativeShape05(kDriverKind, &driver);
    if (kind == 6 || kind == 7) return false;
  }
  return true;
}

void appendModel(std::uint64_t model) {
  static constexpr char kHex[] = "0123456789abcdef";
  char text[17];
  // Writes the highest four bits first and keeps leading zeros: 0x1f gives fourteen zeros, then
  // "1f". As text, all 64 bits survive a reader that holds numbers as doubles.
  for (int i = 0; i < 16; ++i) text[i] = kHex[(model >> (60 - 4 * i)) & 0xf];
  text[16] = '\0';
  lineAppendString(text);
}

void takeCar(const EntityId& car, const Vec4& at, const Skips& skip, bool first) {
  // Heading and speed are read before the teleport below can disturb them. The factor turns
  // radians into degrees, so 1.5708 becomes about 90.
  const float heading = headingOf(car) * 57.29578f;
  const float speed = speedOf(car).x;
  for (std::int32_t seat = -1; seat <= 5; ++seat) {
    const EntityId who = occupant(car, seat);
    // Seats -1 to 5 are gone through so that the people aboard are switched off along with the
    // car.
    if (!who.isZero() && entityExists(who) && !skip.presence) callNativeShape06(kPresence, &who, 0);
  }
  if (!skip.presence) callNativeShape06(kPresence, &car, 0);
  // Only the height changes: a car at z 40 goes to -140, while the reply still says 40.
  teleportTo(car, Vec4{at.x, at.y, at.z - 180.0f, 0.0f});
  if (!skip.hidden) callNativeShape06(kHidden, &car, 1);
  if (!first) lineAppendChar(',');
  lineAppendChar('{');
  lineAppendFloatField("x", at.x);
  lineAppendFloatField("y", at.y);
  lineAppendFloatField("z", at.z);
  lineAppendFloatField("h", heading);
  lineAppendFloatField("sp", speed);
  lineAppendKey("mk");
  appendModel(modelOf(car));
  lineAppendChar('}');
}

void takeCarCommand(CommandArgs& args) {
  const char* request = args.next();
  const float near = link::parseFloatArg(args.next());
  const float far = link::parseFloatArg(args.next());
  const std::int64_t asked = link::parseIntArg(args.next());
  // Held between 1 and 4: 0 gives 1 and 9 gives 4.
  const int wanted = asked < 1 ? 1 : asked > kMostCars ? kMostCars : static_cast<int>(asked);
  // The reply is begun before any native is tested, so the requester gets its "req" back even when
  // nothing can be done.
  lineBegin(link::MessageType::TakeCar);
  lineAppendKey("req");
  lineAppendString(request);
  lineAppendKey("cars");
  lineAppendChar('[');
  const EntityId player = playerPerson();
  const Vec4 playerAt = positionOf(player);
  bool off = false;
  // These four are needed by every car and have no skip. The call stands left of the ||, so each
  // hash is asked about even after one was found off.
  for (std::uint64_t hash : {kNearbyVehicles, kOccupant, kExcludedCar, kPlace}) off = switchedOff(hash) || off;
  if (!off) {
    // Static, so the buffer is shared by successive commands and the function must not be entered
    // again while it runs.
    static EntityId cars[kListLimit];
    const std::uint64_t count = world::copyGameList(kNearbyVehicles, player, false, cars, kListLimit);
    const EntityId playerCar = vehicleOf(player, 0);
    const Skips skip{switchedOff(kExcludedCar2), switchedOff(kClass),    switchedOff(kExcludedDriver),
                     switchedOff(kDriverKind),   switchedOff(kPresence), switchedOff(kHidden)};
    int taken = 0;
    // Cars are taken in list order, not by nearness, until enough are taken or the list ends.
    for (std::uint64_t i = 0; i < count && taken < wanted; ++i) {
      const EntityId car = cars[i];
      Vec4 at;
      if (!takeable(car, playerCar, playerAt, near, far, skip, at)) continue;
      // The first flag follows the cars taken, not the list index, so rejected cars leave no stray
      // comma.
      takeCar(car, at, skip, taken == 0);
      ++taken;
    }
  }
  lineAppendRaw("]}");
  lineSend();
}

}  // namespace

void registerTrafficTakeover() { registerCommand(CommandWord::TakeCar, takeCarCommand); }

}  // namespace corvane::plugin::game
