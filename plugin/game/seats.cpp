// The player's seats in the cars of the plug-in's people: hop-in with E beside a car a companion or a
// spawned person drives, the watch for the game taking the player in through the driver's door, and the
// kept passenger seat when the game throws the player out during the struggle for the wheel. The
// keyboard hook reads the E flags and times written here and notes the E and F presses
// (plugin/host/keys.h).
#include <cmath>

#include "plugin/game/companions.h"
#include "plugin/game/game_control.h"
#include "plugin/game/records.h"
#include "plugin/game/rides.h"
#include "plugin/host/bindings.h"
#include "plugin/host/exports.h"
#include "plugin/host/host.h"
#include "plugin/host/keys.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/native_call.h"
#include "plugin/host/native_shapes.h"
#include "plugin/host/settings.h"

namespace corvane::plugin::game {
namespace {

// Two steps decide where the player sits in cars driven by companions or spawned people. hopInStep
// turns a fresh E press near such a car into a seat change, then watches for a while whether the
// player ended up at the wheel and puts both people right. keptSeatStep records the passenger seat
// while the player sits in it and puts the player back after being thrown out. Their memory lies
// in the hop-in record and in kept, and both steps tell the keyboard hook through flags and
// deadlines when E matters. Times come from nowMs().
constexpr std::uint64_t kSeatOccupant = 0x8f49ac9944bf22ddull;
constexpr std::uint64_t kSeatWarp = 0x61e3f9c208a4f29dull;
constexpr std::uint64_t kClosestVehicle = 0xc9bae7e4ad0ba2fcull;
constexpr std::uint16_t kKeyE = 'E';
// Stands for no seat at all; -1 cannot serve, because it is the driver's seat.
constexpr std::int32_t kNoSeat = -3;

constexpr std::uint64_t kTypingTailMs = 900;
constexpr std::uint64_t kCoolingMs = 2500;
constexpr std::uint64_t kPendingMs = 1500;
constexpr std::uint64_t kCarCheckMs = 100;
constexpr std::uint64_t kExemptMs = 12'000;
constexpr std::uint64_t kWatchMs = 8000;
constexpr std::uint64_t kHopInHoldMs = 2000;
constexpr float kReachM = 7.0f;

constexpr const char* kDriversDoorLine =
    "hop-in: you were taken in through the driver's door; put back as the passenger, the driver back at the wheel";
constexpr const char* kKeptLine = "Corvane: you lost the struggle for the wheel: kept in your seat";

KeptSeatWatch kept = {{}, {}, kNoSeat, 0, 0, 0, 0};

EntityId occupant(const EntityId& vehicle, std::int32_t seat) {
  return Native(kSeatOccupant).id(vehicle).integer(seat).run().entity();
}

float distance(const Vec4& a, const Vec4& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

bool knownPerson(const EntityId& person) { return companionSlotById(person) != nullptr || isSpawnedPerson(person); }

void warp(const EntityId& person, const EntityId& vehicle, std::int32_t seat) {
  callNativeShape12(kSeatWarp, &person, &vehicle, seat);
}

bool isDrivenByKnownPerson(const EntityId& vehicle) {
  if (vehicle.isZero() || !entityExists(vehicle)) return false;
  EntityId driver = occupant(vehicle, -1);
  // The player is ruled out as driver, so a car the player drives does not count even if the
  // player's id were on a list.
  if (driver.isZero() || driver == playerPerson() || !entityExists(driver) || isDead(driver)) return false;
  return knownPerson(driver);
}

// The first passenger seat the game calls free, or kNoSeat.
std::int32_t firstFreeSeat(const EntityId& vehicle) { return nthFreeSeat(vehicle, 0); }

struct Nearest {
  Vec4 at;
  float best;
  EntityId car;
};

void noteDriverCandidate(Nearest& n, const EntityId& person) {
  if (person.isZero() || !entityExists(person) || !isInVehicle(person)) return;
  EntityId vehicle = vehicleOf(person, 0);
  // Passengers are passed over, so a car is entered through its driver only.
  if (vehicle.isZero() || occupant(vehicle, -1) != person) return;
  float d = distance(positionOf(vehicle), n.at);
  // Strictly nearer wins, so of two cars at equal distance the first one noted stays: companions
  // before spawned people.
  if (d < n.best) {
    n.best = d;
    n.car = vehicle;
  }
}

EntityId nearestDrivenCar(const EntityId& player) {
  // Starting best at the reach makes the comparison do the range check too: a car at 7 m or
  // farther is not taken.
  Nearest n{positionOf(player), kReachM, {}};
  const CompanionSlot* slots = companionSlots();
  for (int i = 0; i < kCompanionSlots; ++i) noteDriverCandidate(n, slots[i].id);
  const EntityId* spawned = spawnedPeople();
  for (int i = 0; i < kSpawnedPeople && !spawned[i].isZero(); ++i) noteDriverCandidate(n, spawned[i]);
  if (n.car.isZero() || !usable(kClosestVehicle)) return n.car;
  EntityId closest = nearestVehicle(n.at, n.best + 0.5f, 0);
  // Another car wins only by more than 2 m. With the driven car at 6 m, one at 3.5 m gives no
  // result, while one at 4.5 m leaves the driven car chosen.
  if (!closest.isZero() && closest != n.car && entityExists(closest) &&
      n.best - 2.0f > distance(positionOf(closest), n.at))
    return {};  // the player stands clearly nearer another car
  return n.car;
}

void sendHopIn(const EntityId& vehicle) {
  lineBegin(link::MessageType::HopIn);
  lineAppendKey("driver");
  lineAppendId(occupant(vehicle, -1));
  lineAppendChar('}');
  lineSend();
}

bool typingNow(std::uint64_t now) {
  if (typingCaptured()) return true;
  auto endedAt = gameControl().typingEndedAt;
  std::uint64_t ended = endedAt ? endedAt() : 0;
  // An end time of 0 means none is known. Typing that ended at 10000 still counts until 10899, so
  // the last keys of a text do not trigger a hop-in.
  return ended != 0 && now - ended < kTypingTailMs;
}

// Step 2 of the hop-in: the game may take the player in through the driver's door within 8 s of a
// hop-in; the player goes back to a passenger's seat and the driver to the wheel. The watch acts once
// and reports even when no passenger seat is free and the seats stay as they are.
void driversDoorWatch(HopInState& h, const EntityId& player, bool inVehicle) {
  // Returning here leaves fixUntil alone, so the watch tries again in later frames until its time
  // runs out.
  if (!entityExists(h.fixVehicle) || !entityExists(h.fixDriver) || isDead(h.fixDriver)) return;
  bool sameCar = inVehicle && vehicleOf(player, 0) == h.fixVehicle;
  bool atWheel = occupant(h.fixVehicle, -1) == player;
  bool driverIn = isInVehicle(h.fixDriver) && vehicleOf(h.fixDriver, 0) == h.fixVehicle;
  // Goes on only with the player in that car, the driver less than 15 m from it, and something
  // wrong: the player at the wheel or the driver outside. A player seated as passenger beside the
  // driver needs nothing.
  if (!sameCar || distance(positionOf(h.fixVehicle), positionOf(h.fixDriver)) >= 15.0f || (!atWheel && driverIn))
    return;
  if (atWheel) {
    std::int32_t seat = firstFreeSeat(h.fixVehicle);
    if (seat != kNoSeat) warp(player, h.fixVehicle, seat);
  }
  // The wheel is asked about again after the player's move. If somebody still sits there, for
  // instance the player because no seat was free, the driver is not moved onto them.
  if (occupant(h.fixVehicle, -1).isZero()) {
    clearTasks(h.fixDriver, 1);
    warp(h.fixDriver, h.fixVehicle, -1);
  }
  logLine(kDriversDoorLine);
  sendHopIn(h.fixVehicle);
  h.fixUntil = 0;
}

}  // namespace

KeptSeatWatch& keptSeatWatch() { return kept; }

void hopInStep() {
  HopInState& h = hopInState();
  std::uint64_t now = nowMs();
  EntityId player = playerPerson();
  bool key = keyHeld(kKeyE) && !typingNow(now);
  bool inVehicle = !player.isZero() && isInVehicle(player);
  // This has to come before the early return for a player in a vehicle, since that is the very
  // state the watch deals with.
  if (now < h.fixUntil && !h.fixVehicle.isZero() && !h.fixDriver.isZero() && usable(kSeatWarp))
    driversDoorWatch(h, player, inVehicle);
  // Each early exit must still record the key; otherwise an E held through it would look like a
  // new press later.
  auto finish = [&] {
    setEOwned(false);
    h.keyWasDown = key;
  };
  if (player.isZero() || inVehicle) {
    h.lastInVehicleAt = now;
    h.pendingUntil = 0;
    return finish();
  }
  // E is left to the game for 2.5 s after the player was last in a vehicle, so the press that got
  // the player out does not start a hop-in.
  if (now - h.lastInVehicleAt < kCoolingMs) return finish();
  if (key && h.keyWasDown && h.pendingUntil == 0) return finish();  // E held on from before
  if (h.pendingUntil != 0 && h.pendingUntil <= now) h.pendingUntil = 0;
  // The search runs at most every 100 ms. Between searches the E flag keeps its last answer.
  if (now >= h.nextCarCheckAt) {
    h.nextCarCheckAt = now + kCarCheckMs;
    setEOwned(!nearestDrivenCar(player).isZero());
  }
  if (key && !h.keyWasDown) {
    EntityId car = nearestDrivenCar(player);
    // The press searches afresh instead of relying on the flag, which may be 100 ms old. A zero id
    // from the search fails this test too.
    if (isDrivenByKnownPerson(car)) {
      h.target = car;
      h.targetSeat = firstFreeSeat(car);
      h.pendingUntil = now + kPendingMs;
      EntityId driver = occupant(car, -1);
      joinPlayerGroup(driver);
      h.exemptDriver = driver;
      h.exemptUntil = now + kExemptMs;
      clearTasks(player, 1);
      if (h.targetSeat == kNoSeat) {
        showNotification("No free seat in there");
        h.pendingUntil = 0;
      } else if (usable(kSeatWarp)) {
        // Only this direct move arms the driver's door watch. The enter task further down is used
        // when the native is not usable, and the watch could not correct seats without it either.
        warp(player, car, h.targetSeat);
        h.fixVehicle = car;
        h.fixDriver = h.exemptDriver;
        h.fixUntil = now + kWatchMs;
        setEHoldDeadline(now + kHopInHoldMs);
        sendHopIn(car);
      } else {
        taskEnterVehicle(player, car, h.targetSeat, 1.0f, 1);
        sendHopIn(car);
      }
    }
  }
  h.keyWasDown = key;
  // Holding E keeps pushing the deadline out, so it runs out 1.5 s after the key was last seen
  // down.
  if (key && h.pendingUntil != 0) h.pendingUntil = now + kPendingMs;
}

void keptSeatStep() {
  if (!usable(kSeatOccupant) || !usable(kSeatWarp)) return;
  std::uint64_t now = nowMs();
  EntityId player = playerPerson();
  EntityId vehicle = vehicleOf(player, 0);
  if (!vehicle.isZero()) {
    std::int32_t seat = kNoSeat;
    // Tries the wheel (-1) and then seats 0 to 3, stopping at the first match. A player found in
    // none of them falls through to the put-back part below.
    for (std::int32_t s = -1; s <= 3 && seat == kNoSeat; ++s)
      if (occupant(vehicle, s) == player) seat = s;
    // A player at the wheel has no passenger seat to keep, so the remembered ride is dropped.
    if (seat == -1) {
      setEWatch(false);
      kept.vehicle = {};
      return;
    }
    if (seat != kNoSeat) {
      EntityId driver = occupant(vehicle, -1);
      bool known = !driver.isZero() && driver != player && knownPerson(driver);
      setEWatch(known);
      if (known) {
        kept.vehicle = vehicle;
        kept.driver = driver;
        kept.seat = seat;
        kept.seenAt = now;
      }
      return;
    }
  }
  setEWatch(false);
  // The put-back needs a seat seen within the last 3 s and an E press within the last 20 s.
  // Failing this leaves the record in place, where it simply grows too old.
  if (!pluginSettings().formation.keepPassengerSeat || kept.vehicle.isZero() || now - kept.seenAt > 3000 ||
      now - ePressTime() > 20'000)
    return;
  Vec4 at = positionOf(player);
  // All of these must hold, or the ride is forgotten until the player sits beside a known driver
  // again. A press of F in the last 2.5 s also ends it, as do another driver at the wheel, more
  // than 10 m of distance and a seat taken meanwhile.
  bool holds = now - fPressTime() >= 2500 && entityExists(kept.vehicle) && occupant(kept.vehicle, -1) == kept.driver &&
               !isDead(player) && distance(at, positionOf(kept.vehicle)) <= 10.0f &&
               occupant(kept.vehicle, kept.seat).isZero();
  if (!holds) {
    kept.vehicle = {};
    return;
  }
  if (now - kept.windowStart > 10'000) {
    kept.windowStart = now;
    kept.windowCount = 0;
  }
  // At most three put-backs per window, 400 ms apart: after those at 0, 400 and 800 ms, a further
  // one needs a new window, which opens once more than 10 s have passed since the start of the old
  // one.
  if (kept.windowCount < 3 && now >= kept.nextPutBackAt) {
    kept.nextPutBackAt = now + 400;
    ++kept.windowCount;
    warp(player, kept.vehicle, kept.seat);
    // Renewed here so that the 3 s limit counts from this put-back, even if the next frames do not
    // yet find the player seated.
    kept.seenAt = now;
    setEHoldDeadline(now + 2000);
    logLine(kKeptLine);
  }
}

}  // namespace corvane::plugin::game
