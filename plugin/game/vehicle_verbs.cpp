// The ACT verbs of vehicles and seats: getting in, moving between seats, getting out, driving somewhere
// or after the player, parking, backing out of trouble, moving a car and tinting it. None answers on the
// pipe; a missing piece ends the verb without a change.
#include <cstring>

#include "plugin/game/act.h"
#include "plugin/game/driving.h"
#include "plugin/game/records.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"

namespace corvane::plugin::game {
namespace {

// Turns vehicle orders for one person into enter, seat and drive calls. Most handlers first settle
// which vehicle is meant, the person's own, the player's, a named target or the nearest, and
// return if none is left. Seat -1 is the driver's and passenger seats count from 0, while -3 is
// used here for "no seat found". Driving orders use the drive or travel natives, and unstick and
// relocateCar also pause driving after the player so that it does not work against them.
// registerVehicleVerbs connects it all to the dispatcher.
constexpr std::uint64_t kEnter = 0xb92f63573df1af55ull;
constexpr std::uint64_t kOccupant = 0x8f49ac9944bf22ddull;
constexpr std::uint64_t kSlideOver = 0x4259bc148557fdf6ull;
constexpr std::uint64_t kIntoSeat = 0x61e3f9c208a4f29dull;
constexpr std::uint64_t kSeatCount = 0xea19d1f9563aa0e3ull;
constexpr std::uint64_t kNearestVehicle = 0xc9bae7e4ad0ba2fcull;
constexpr std::uint64_t kAnyMeans = 0x8705c177a43bb734ull;
constexpr std::uint64_t kDriveTo = 0x9a6288581d5d55d0ull;
constexpr std::uint64_t kDrivingAbility = 0xfbd03a3c4e6a0057ull;
constexpr std::uint64_t kVehicleAction = 0x4cc61ed63bd62311ull;
constexpr std::uint64_t kPlace = 0xf9f5fd94f97bc258ull;
constexpr std::uint64_t kSetHeading = 0xba3b9ae430d463f9ull;
constexpr std::uint64_t kTint = 0xf572d40e6e37c972ull;
constexpr std::int32_t kDrivingStyle = 786603;

bool has(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }
// A minus sign or empty text is not a digit, so "-1" counts as no number given.
bool startsWithDigit(const char* text) { return text[0] >= '0' && text[0] <= '9'; }

// Cut toward zero; values beyond the 32-bit range (or not a number) are held at its ends (or 0).
std::int32_t towardZero(float value) {
  // Only NaN differs from itself. It must be caught here, since converting it, or a value out of
  // range, to an integer is undefined in C++.
  if (!(value == value)) return 0;
  // 2147483520 is the largest float below 2 to the power of 31, so this and everything above
  // becomes the integer maximum.
  if (value >= 2147483520.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(value);
}

// The vehicle the person sits in; the zero id on foot.
EntityId seatedVehicle(const EntityId& person) {
  EntityId vehicle = vehicleOf(person, 0);
  // Both answers must agree; a vehicle id alone does not prove that the person is seated.
  if (vehicle.isZero() || !isInVehicle(person)) return EntityId{};
  return vehicle;
}

EntityId occupant(const EntityId& vehicle, std::int32_t seat) {
  return Native(kOccupant).id(vehicle).integer(seat).run().entity();
}

void intoSeat(const EntityId& person, const EntityId& vehicle, std::int32_t seat) {
  Native(kIntoSeat).id(person).id(vehicle).integer(seat).run();
}

void enterVehicle(const ActCommand& c) {
  if (CompanionSlot* slot = companionSlotById(c.person)) {
    // Ends a companion's waiting times before the vehicle is looked up, so this takes effect even
    // when the player is on foot.
    slot->stepOutUntil = 0;
    slot->busyUntil = 0;
    if (!gameGroupOf(c.player).isZero()) leavePlayerGroupUnlessExempt(c.person);
  }
  EntityId playerVehicle = vehicleOf(c.player, 0);
  if (playerVehicle.isZero()) return;
  if (usable(kEnter)) taskEnterVehicle(c.person, playerVehicle, 0, 2.0f, 1);
}

void rideIn(const ActCommand& c) {
  if (c.target.isZero() || !entityExists(c.target) || !usable(kEnter)) return;
  taskEnterVehicle(c.person, c.target, -2, has(c.argument, "run") ? 2.0f : 1.0f, 1);
  setKeepTask(c.person, 1);
}

void takeCar(const ActCommand& c) {
  if (c.target.isZero() || !entityExists(c.target) || !usable(kEnter)) return;
  // TakeCar and JackCar share this handler. JackCar always uses speed 2.0 and passes 9 instead of
  // 1 as the last value, with or without "run" in the text.
  const bool jack = c.verb == ActVerb::JackCar;
  const float speed = has(c.argument, "run") || jack ? 2.0f : 1.0f;
  clearTasks(c.person, 0);
  taskEnterVehicle(c.person, c.target, -1, speed, jack ? 9 : 1);
  setKeepTask(c.person, 1);
}

void boardLastCar(const ActCommand& c) {
  EntityId vehicle = vehicleOf(c.person, 1);
  if (vehicle.isZero() || !entityExists(vehicle) || !usable(kEnter)) return;
  if (CompanionSlot* slot = companionSlotById(c.person)) {
    // The companion is marked busy for 30 minutes within a radius of 1000 and leaves the player's
    // group, even if it already sits in the car.
    slot->busyUntil = nowMs() + 1'800'000;
    slot->busyRadius = 1000.0f;
    leavePlayerGroup(c.person);
  }
  if (!(seatedVehicle(c.person) == vehicle)) {
    std::int32_t seat = -2;
    // The driver's seat is asked for only when the car is not the player's last one, occupants can
    // be read and no existing driver is found. In every other case seat stays -2.
    if (!(vehicle == vehicleOf(c.player, 1)) && usable(kOccupant)) {
      EntityId driver = occupant(vehicle, -1);
      seat = !driver.isZero() && entityExists(driver) ? -2 : -1;
    }
    clearTasks(c.person, 0);
    taskEnterVehicle(c.person, vehicle, seat, 1.0f, 1);
  }
  setKeepTask(c.person, 1);
}

void leaveVehicle(const ActCommand& c) { taskLeaveVehicle(c.person); }

void toDriver(const ActCommand& c) {
  EntityId vehicle = seatedVehicle(c.person);
  if (vehicle.isZero() || !usable(kOccupant)) return;
  EntityId driver = occupant(vehicle, -1);
  // An id whose entity no longer exists counts as an empty seat. If the person already drives,
  // nothing is left to do.
  if (driver == c.person || (!driver.isZero() && entityExists(driver))) return;
  // Sliding over is used only from seat 0; from any other seat the person is put straight behind
  // the wheel.
  if (occupant(vehicle, 0) == c.person && usable(kSlideOver)) {
    taskShuffleToDriverSeat(c.person, vehicle);
    return;
  }
  intoSeat(c.person, vehicle, -1);
}

void switchSeat(const ActCommand& c) {
  EntityId vehicle = seatedVehicle(c.person);
  if (vehicle.isZero() || !usable(kOccupant)) return;
  std::int32_t current = -3;
  // Looks from the driver's seat up to seat 7; current stays -3 if the person is in none of them.
  for (std::int32_t seat = -1; seat <= 7 && current == -3; ++seat)
    if (occupant(vehicle, seat) == c.person) current = seat;
  std::int32_t want = startsWithDigit(c.argument) ? static_cast<std::int32_t>(link::parseIntArg(c.argument)) : -3;
  // Used when the seat count cannot be read or lies outside 1 to 15.
  std::int32_t count = 3;
  if (usable(kSeatCount)) {
    std::int32_t answer = Native(kSeatCount).id(vehicle).run().int32();
    if (answer >= 1 && answer <= 15) count = answer;
  }
  // A missing, out-of-range or occupied choice leads to the search below rather than to a refusal.
  if (want < 0 || want >= count || !isSeatFree(vehicle, want)) {
    want = -3;
    for (std::int32_t t = 1; t <= count; ++t) {
      // Walks round the seats, starting after the current one. With 4 seats and current 2 it tries
      // 3, 0, 1 and stops at 2; from the driver's seat it tries 0, 1, 2, 3. The second remainder
      // keeps u from being negative when current is -3. Seat -1 is never offered.
      std::int32_t u = ((current + count + t) % count + count) % count;
      if (u == current) break;
      if (isSeatFree(vehicle, u)) {
        want = u;
        break;
      }
    }
    if (want == -3) return;
  }
  if (want == current) return;
  intoSeat(c.person, vehicle, want);
}

void driveTo(const ActCommand& c) {
  const Vec4 destination = pointOf(c.argument);
  EntityId vehicle = vehicleOf(c.person, 0);
  if (vehicle.isZero() && usable(kNearestVehicle)) {
    vehicle = nearestVehicle(positionOf(c.person), 25.0f, 0);
    const bool taken = !vehicle.isZero() && usable(kOccupant) && !occupant(vehicle, -1).isZero();
    // A car found nearby is dropped if it is the player's, the mission's or has someone at the
    // wheel; the person then walks.
    if (vehicle == vehicleOf(c.player, 0) || vehicle == missionVehicle() || taken) vehicle = EntityId{};
  }
  if (!usable(kAnyMeans)) return;
  if (!vehicle.isZero()) {
    taskTravelTo(c.person, destination, 15.0f, vehicle, 1);
    setKeepTask(c.person, 1);
    return;
  }
  // On foot the same native gets no vehicle and walking speed 1.2 instead of 15.
  taskTravelTo(c.person, destination, 1.2f, EntityId{}, 0);
}

// The stop range is the text after the third comma, when there is one.
float stopRange(const char* argument) {
  const char* p = argument;
  // "10,20,5,12" ends at "12" and gives 12; "10,20,5" has no third comma and gives 8. driveCar
  // then raises anything below 2 to 2.
  for (int i = 0; i < 3 && p; ++i) {
    p = std::strchr(p, ',');
    if (p) ++p;
  }
  return p ? link::parseFloatArg(p) : 8.0f;
}

void driveCar(const ActCommand& c) {
  const Vec4 destination = pointOf(c.argument);
  const float stop = stopRange(c.argument);
  const float speed = has(c.argument, "fast") ? 18.0f : 15.0f;
  const EntityId vehicle = vehicleOf(c.person, 0);
  if (!vehicle.isZero() && usable(kDriveTo)) {
    // The ability setting is optional; the drive order goes out without it.
    if (usable(kDrivingAbility)) Native(kDrivingAbility).id(c.person).real(1.0f).run();
    Native(kDriveTo)
        .id(c.person)
        .id(vehicle)
        .vector(Vec3{destination.x, destination.y, destination.z})
        .real(speed)
        .integer(1)
        .integer(0)
        .integer(kDrivingStyle)
        .real(stop > 2.0f ? stop : 2.0f)
        .real(-1.0f)
        .run();
    setKeepTask(c.person, 1);
    return;
  }
  // The fallback for someone on foot or with the drive native off. "fast" has no effect here: it
  // is 15 in a vehicle and 1.2 on foot.
  if (!usable(kAnyMeans)) return;
  const bool driving = !vehicle.isZero();
  taskTravelTo(c.person, destination, driving ? 15.0f : 1.2f, vehicle, driving ? 1 : 0);
}

void driveUs(const ActCommand& c) {
  const Vec4 destination = pointOf(c.argument);
  const EntityId playerVehicle = vehicleOf(c.player, 0);
  if (playerVehicle.isZero() || !(vehicleOf(c.person, 0) == playerVehicle)) return;
  // Both seat natives are required before anyone is moved.
  if (!usable(kOccupant) || !usable(kIntoSeat)) return;
  // Seats are swapped directly, so this is refused above a speed of 4.
  if (speedOf(playerVehicle).x > 4.0f) return;
  if (!(occupant(playerVehicle, -1) == c.person)) {
    std::int32_t seat = -3;
    // The person's seat must be found before the swap, because the player is put into it once the
    // person has left it.
    for (std::int32_t s = 0; s <= 7 && seat == -3; ++s)
      if (occupant(playerVehicle, s) == c.person) seat = s;
    if (seat == -3) return;
    intoSeat(c.person, playerVehicle, -1);
    intoSeat(c.player, playerVehicle, seat);
  }
  if (!usable(kAnyMeans)) return;
  taskTravelTo(c.person, destination, 15.0f, playerVehicle, 1);
  setKeepTask(c.person, 1);
}

void parkCar(const ActCommand& c) {
  const EntityId vehicle = vehicleOf(c.person, 0);
  if (vehicle.isZero() || !usable(kVehicleAction)) return;
  Native(kVehicleAction).id(c.person).id(vehicle).integer(6).integer(6000).run();
  setKeepTask(c.person, 1);
}

void unstick(const ActCommand& c) {
  std::int64_t ms = startsWithDigit(c.argument) ? link::parseIntArg(c.argument) : 1800;
  // Values outside 500 to 5000 are not held at the nearest bound but replaced: both 300 and 6000
  // become 1800.
  if (ms < 500 || ms > 5000) ms = 1800;
  const EntityId vehicle = seatedVehicle(c.person);
  if (!vehicle.isZero() && usable(kVehicleAction))
    Native(kVehicleAction).id(c.person).id(vehicle).integer(3).integer(static_cast<std::int32_t>(ms)).run();
  // Paused for the same time as the manoeuvre, so that driving after the player does not cut it
  // short. This happens without a vehicle too.
  pauseDriveAfter(c.person, static_cast<std::int32_t>(ms));
}

void relocateCar(const ActCommand& c) {
  const Vec4 at = pointOf(c.argument);
  const Vec4 player = positionOf(c.player);
  // The heading, in radians, that points the car from its new place at the player. A player 10
  // further along y gives 0; one 10 further along x gives atan2(-10, 0), about -1.57.
  const float heading = fastAtan2(-(player.x - at.x), player.y - at.y);
  const EntityId vehicle = seatedVehicle(c.person);
  if (vehicle.isZero()) return;
  if (usable(kPlace)) teleportTo(vehicle, at);
  if (usable(kSetHeading)) Native(kSetHeading).id(vehicle).real(heading).run();
  pauseDriveAfter(c.person, 800);
}

void driveAfter(const ActCommand& c) { startDriveAfter(c.person, c.argument); }

void carFollow(const ActCommand& c) {
  EntityId vehicle = vehicleOf(c.person, 0);
  // Tried in order: the vehicle the person has, then the target if it is a vehicle other than the
  // player, then the nearest within 30 that is not the player's.
  if (vehicle.isZero() && !c.target.isZero() && !(c.target == c.player) && entityExists(c.target) &&
      isVehicle(c.target))
    vehicle = c.target;
  if (vehicle.isZero() && usable(kNearestVehicle)) {
    vehicle = nearestVehicle(positionOf(c.person), 30.0f, 0);
    if (vehicle == vehicleOf(c.player, 0)) vehicle = EntityId{};
  }
  if (vehicle.isZero()) return;
  if (isInVehicle(c.person)) {
    // Already seated, so driving starts at once, with null in place of the argument that
    // driveAfter passes.
    startDriveAfter(c.person, nullptr);
    return;
  }
  if (usable(kEnter)) taskEnterVehicle(c.person, vehicle, -1, 2.0f, 1);
  // Driving is not started here, since the person still has to get in; the entry is only noted.
  noteCarEntry(c.person, vehicle);
}

void tint(const ActCommand& c) {
  if (c.target.isZero() || !entityExists(c.target) || !usable(kTint)) return;
  link::Vector4 rgb = link::parseFloatList(c.argument);
  // Fractions are cut off, so 127.9 becomes 127. Values are not held to a colour range here, only
  // to that of a 32-bit integer.
  Native(kTint).id(c.target).integer(towardZero(rgb.x)).integer(towardZero(rgb.y)).integer(towardZero(rgb.z)).run();
}

}  // namespace

void registerVehicleVerbs() {
  // takeCar appears under two verbs and tells them apart by c.verb, so both rows must stay.
  const struct {
    ActVerb verb;
    ActHandler handler;
  } verbs[] = {
      {ActVerb::EnterVehicle, enterVehicle},
      {ActVerb::RideIn, rideIn},
      {ActVerb::TakeCar, takeCar},
      {ActVerb::JackCar, takeCar},
      {ActVerb::BoardLastCar, boardLastCar},
      {ActVerb::LeaveVehicle, leaveVehicle},
      {ActVerb::ToDriver, toDriver},
      {ActVerb::SwitchSeat, switchSeat},
      {ActVerb::DriveTo, driveTo},
      {ActVerb::DriveCar, driveCar},
      {ActVerb::DriveUs, driveUs},
      {ActVerb::Park, parkCar},
      {ActVerb::Unstick, unstick},
      {ActVerb::RelocateCar, relocateCar},
      {ActVerb::DriveAfter, driveAfter},
      {ActVerb::CarFollow, carFollow},
      {ActVerb::Tint, tint},
  };
  for (const auto& v : verbs) registerActVerb(v.verb, v.handler);
}

}  // namespace corvane::plugin::game
