#include "program/vehicles/rides.h"

#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "program/actions/act.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/companions/carfollow.h"
#include "program/companions/friends/friends.h"
#include "program/companions/packages.h"
#include "program/companions/restoring/restoring.h"
#include "program/config/config.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/events/ui_port.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/npcs/meetings.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/vehicles/carown.h"
#include "program/vehicles/cars.h"
#include "program/vehicles/drive.h"
#include "program/vehicles/phone_port.h"
#include "program/vehicles/ridetexts.h"
#include "program/vehicles/spawn_requests.h"
#include "program/vehicles/travel.h"
#include "program/vehicles/wheel.h"

namespace corvane::vehicles {
namespace {

using wheel::flat;
using wheel::pause;
using wheel::pointArg;
using wheel::sameKey;

using namespace std::chrono_literals;

struct Rides {
  std::mutex mutex;  // ridesLock
  std::unordered_map<std::string, RidePtr> rides;
  std::unordered_map<std::string, std::string> starting;  // driver key -> passenger name, while a start runs
};
Rides& rides() { return part<Rides>(); }

bool running(const Ride& r) { return r.State != "arrived" && r.State != "failed"; }

std::string ownCarOf(std::string_view key) { return ownCarEnt(npcs::npcSnapshot(key)); }

void setState(Ride& r, std::string_view state) {
  std::lock_guard lock(ridesLock());
  // Each drive up to the passenger judges its own progress: a driver back at the wheel far off is not stuck
  // for having come no closer than on the drive before.
  if (state == "coming" && r.State != "coming") r.bestAt = {};
  r.State = std::string(state);
}
std::string stateOf(const Ride& r) {
  std::lock_guard lock(ridesLock());
  return r.State;
}

void rideSay(const Ride& r, const std::string& text, int priority) {
  dialogue::requestSpeak(
      priority, "ride", text, 0,
      [driver = r.Driver, passenger = r.Passenger, text](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
        dialogue::npcRespondT(driver, passenger, text, 1, turn);
      });
}

void rideCompanion(Ride& r) {
  if (r.Passenger != "player" || r.madeComp) return;
  r.madeComp = true;
  companions::makeCompanion(r.Driver, "picked you up");
  wheel::actFor(ActVerb::Busy, r.Driver, "1800000,3000");
  companions::registerPackage(r.Driver, "Corvane_BusyPackage", 40, 0, false, "none", "", "ride");
}

void rideFollowYou(const Ride& r, const npcs::NPC& record) {
  const npcs::NPC fresh = npcs::npcSnapshot(r.Key);
  if (fresh.Following || fresh.Guard || record.Following || record.Guard) {
    if (auto started = companions::startCarFollow(fresh.Key.empty() ? record : fresh); !started)
      publish("action", r.Name, r.Name + " can't follow you in their car: " + started.error().message);
  } else wheel::actFor(ActVerb::CarFollow, r.Driver, "");
}

void addDriverMemory(const Ride& r, const std::string& text) { npcs::addMemory(r.Key, text); }

// Entering "waiting" after the drive to the passenger.
void startWaiting(Ride& r, const SteadyTime now) {
  setState(r, "waiting");
  r.waitSince = now;
  r.lastHurry = now - 6s;
  rideCompanion(r);
  std::string veh;
  {
    std::lock_guard lock(ridesLock());
    veh = r.Veh;
  }
  if (r.Passenger != "player" && !veh.empty()) wheel::actFor(ActVerb::RideIn, r.Passenger, "", veh);
  std::string reason;
  if (r.Why.starts_with("the plan") && r.Passenger == "player") {
    std::string why = r.Why.starts_with("the plan ") ? r.Why.substr(9) : r.Why;
    reason = " This is the plan you two made earlier: " + why;
    // The destination is shared: SetRideDestination may change it while the loop runs.
    std::optional<std::string> dest;
    {
      std::lock_guard lock(ridesLock());
      if (r.HasDest) dest = r.DestName;
    }
    if (dest) reason += " You're taking them to " + *dest + ".";
  } else if (r.Why.starts_with("texted") && r.Passenger == "player") {
    if (std::string thread = portOf<PhonePort>()->threadText(r.Key, 8); !thread.empty())
      reason = " You came because of this text conversation (newest last):\n" + thread +
               "\nWhat you say follows from it (hurt, stranded, in trouble: check on them).";
  }
  rideSay(r,
          fmt::format("(You just pulled up next to {} in your car to give them a ride.{} Tell them to get in.)",
                      r.PassName, reason),
          1);
}

Duration hurryEvery() {
  const std::int64_t s = std::max<std::int64_t>(45, C()->GMFollowersS);
  return std::chrono::seconds(s);
}

// Whether the ride's tick goes on to the next one or the ride ends.
enum class Next { Tick, End };

// What one tick saw of the game, handed to the step of the ride's state: the driver's person in the game,
// their record, and where the passenger is from them.
struct RideTick {
  SnapshotPtr world;
  SteadyTime now{};
  const Player& pl;
  const Ped& ped;
  npcs::NPC record;
  double qx = 0, qy = 0, qz = 0;  // the passenger
  bool known = false;             // whether the passenger is in the game
  bool inCar = false;             // whether the passenger sits in the driver's car
  double V = 0;                   // flat metres from the driver to the passenger
  std::string veh{};              // the driver's car, once known
};

// Whether the last command went out more than d ago; when so, this one counts as the last.
bool lastCmdOver(Ride& r, const SteadyTime now, const Duration d) {
  std::lock_guard lock(ridesLock());
  if (r.lastCmd != SteadyTime{} && now - r.lastCmd <= d) return false;
  r.lastCmd = now;
  return true;
}

// The driver is not in this snapshot: a dropped companion's new entity, or after 20 s the driver found again
// or brought in anew in their car.
void findDriver(Ride& r, const Snapshot& world, const SteadyTime now) {
  const Player& pl = world.PlayerState;
  // A companion the game dropped comes back under a new entity that its record now names: the ride
  // goes on with that one rather than bringing in a second copy of the driver.
  if (const std::string linked = npcs::npcSnapshot(r.Key).ID;
      !linked.empty() && linked != r.Driver && world.ped(linked)) {
    std::lock_guard lock(ridesLock());
    r.Driver = linked;
    r.missSince = {};
    return;
  }
  if (r.missSince == SteadyTime{}) {
    r.missSince = now;
    return;
  }
  if (now - r.missSince <= 20s || r.Passenger != "player") return;
  r.missSince = {};
  EntAnswer there = entityInfo(r.Driver);
  if (there.answered && there.info.Exists) {
    wheel::actFor(ActVerb::Keep, r.Driver, "");
    if (there.info.Veh) wheel::actFor(ActVerb::DriveCar, r.Driver, pointArg(pl.X, pl.Y, pl.Z) + ",10,fast");
    writeSessionLog("ride", fmt::format("{} is {:.0f} m off (in car: {}): on their way", r.Name,
                                        flat(there.info.X, there.info.Y, pl.X, pl.Y), there.info.Veh));
    return;
  }
  const npcs::NPC fresh = npcs::npcSnapshot(r.Key);
  auto latest = currentWorld();
  if (!latest) return;
  auto in = spawnVisitorInCar(*latest, fresh);
  if (!in) return;
  npcs::linkEntity(r.Key, in->ped);
  {
    std::lock_guard lock(ridesLock());
    r.Driver = in->ped;
  }
  const std::string car = ownCarOf(r.Key);
  {
    std::lock_guard lock(ridesLock());
    r.Veh = car;
    r.State = "coming";
    r.bestAt = {};
  }
  writeSessionLog("ride", r.Name + " was gone from the game: brought in again in their car");
}

// Reads the tick's view of the driver and the passenger, and notes the car the driver sits in.
RideTick lookAround(Ride& r, SnapshotPtr world, const Ped& ped, const SteadyTime now) {
  const Player& pl = world->PlayerState;
  RideTick t{.world = world, .now = now, .pl = pl, .ped = ped, .record = npcs::npcSnapshot(r.Key)};
  t.known = true;
  if (r.Passenger == "player") {
    t.qx = pl.X, t.qy = pl.Y, t.qz = pl.Z;
    t.inCar = ped.Veh && pl.Veh && ped.InPV;
  } else if (const Ped* q = world->ped(r.Passenger)) {
    t.qx = q->X, t.qy = q->Y, t.qz = q->Z;
    t.inCar = ped.Veh && q->Veh && std::hypot(ped.X - q->X, ped.Y - q->Y, ped.Z - q->Z) < 3.5;
  } else {
    t.known = false;
  }
  t.V = flat(ped.X, ped.Y, t.qx, t.qy);
  std::lock_guard lock(ridesLock());
  if (ped.Veh && r.Veh.empty())
    for (const VehInfo& v : world->Vehs)
      if (v.Drv == r.Driver) r.Veh = v.ID;
  t.veh = r.Veh;
  return t;
}

// The friend the driver was asked to bring joins once the driver is under way in their car.
void bringFriendAlong(Ride& r, const RideTick& t) {
  const Ped& ped = t.ped;
  const Player& pl = t.pl;
  if (r.Bring.empty() || r.brought || !ped.Veh || !ped.Drv || t.veh.empty() || (pl.Veh && ped.InPV)) return;
  if (!(std::hypot(ped.X - pl.X, ped.Y - pl.Y, ped.Z - pl.Z) > 60 || t.now - r.Started > 20s)) return;
  r.brought = true;
  runInBackground("rideBringAlong",
                  [driver = r.Driver, bring = r.Bring, veh = t.veh, record = t.record, name = r.Name](std::stop_token) {
                    auto done = companions::bringAlong(driver, bring, veh, record);
                    if (!done) publish("action", name, "bring a friend: " + done.error().message);
                  });
}

// "car": the driver gets into their car (the one they came in, or their own nearby).
Next getInCar(Ride& r, const RideTick& t) {
  const Ped& ped = t.ped;
  const npcs::NPC& record = t.record;
  if (ped.Veh) {
    const std::string mk = carMK(carOf(record));
    if (!carOf(record) || ped.VMK.empty() || sameKey(ped.VMK, mk) || (ped.Drv && ped.InPV)) {
      setState(r, "coming");
    } else if (ped.InPV && r.Passenger == "player" && t.pl.Veh) {
      writeSessionLog("ride", r.Name + " is in your car with you: the ride in their own car is off");
      std::lock_guard lock(ridesLock());
      r.State = "failed";
      r.Note = "riding in the player's car";
      return Next::End;
    } else if (lastCmdOver(r, t.now, 8s)) {
      wheel::actFor(ActVerb::LeaveVehicle, r.Driver, "");
    }
    return Next::Tick;
  }
  if (!lastCmdOver(r, t.now, 40s)) return Next::Tick;
  std::string car, note;
  if (!t.veh.empty()) {
    EntAnswer there = entityInfo(t.veh);
    if (there.answered && there.info.Exists && flat(there.info.X, there.info.Y, ped.X, ped.Y) <= 60)
      car = t.veh, note = "the car they came in";
  }
  if (car.empty()) {
    const actions::OwnCar own = ownCarNearAt(*t.world, record.Key.empty() ? npcs::npcSnapshot(r.Driver) : record, ped);
    car = own.ID, note = own.Note;
  }
  if (car.empty()) {
    {
      std::lock_guard lock(ridesLock());
      r.Note = "no car: " + note;
    }
    rideSay(
        r,
        "(You were going to give " + r.PassName + " a ride but you can't get your car here (" + note + "). Tell them.)",
        1);
    return Next::End;
  }
  {
    std::lock_guard lock(ridesLock());
    r.Veh = car;
  }
  actions::act(ActVerb::TakeCar, car, "", record.Key.empty() ? npcs::npcSnapshot(r.Driver) : record);
  return Next::Tick;
}

// "coming": the driver drives up to the passenger, and parks where the road gets closest when stuck.
Next comeToPassenger(Ride& r, const RideTick& t) {
  const Ped& ped = t.ped;
  const double V = t.V;
  const SteadyTime now = t.now;
  if (!t.known) return Next::Tick;
  if (!ped.Veh) {
    writeSessionLog("ride", fmt::format("{} isn't in their car ({:.0f} m from you): getting in first", r.Name, V));
    std::lock_guard lock(ridesLock());
    r.lastCmd = {};
    r.State = "car";
    return Next::Tick;
  }
  if (r.lastLog == SteadyTime{} || now - r.lastLog > 30s) {
    r.lastLog = now;
    writeSessionLog("ride", fmt::format("{} driving to you: {:.0f} m away", r.Name, V));
  }
  if (r.bestAt == SteadyTime{} || V < r.bestD - 3) r.bestD = V, r.bestAt = now;
  const bool stuck = V <= 120 && now - r.bestAt > 15s;
  if (V > 18 && !stuck) {
    if (lastCmdOver(r, now, 8s)) wheel::actFor(ActVerb::DriveCar, r.Driver, pointArg(t.qx, t.qy, t.qz) + ",10,fast");
    return Next::Tick;
  }
  if (V > 18) {
    wheel::actFor(ActVerb::Park, r.Driver, "");
    const std::string where = describeLocation(false, ped.X, ped.Y);
    writeSessionLog("ride",
                    fmt::format("{} pulled up as close as the road gets: {:.0f} m from you ({})", r.Name, V, where));
    if (r.Passenger == "player")
      portOf<events::UiPort>()->gameUI(
          {"toast", "",
           fmt::format("{} is waiting in their car {:.0f} m away ({}) - they're on your map.", r.Name,
                       std::round(V / 5) * 5, where),
           5});
  }
  startWaiting(r, now);
  return Next::Tick;
}

// The player walked or drove off instead of getting in: the driver follows or drives off.
Next stopWaiting(Ride& r, const RideTick& t) {
  const npcs::NPC& record = t.record;
  if (t.pl.Veh && !t.ped.InPV) {
    rideFollowYou(r, record);
    rideSay(r,
            "(Instead of getting in your car, " + r.PassName +
                " got into another car. You figure they're heading where they marked on the map, so you follow them "
                "in your car. One short line, no complaining.)",
            2);
    publish("action", r.Name, r.Name + " follows you in their car instead");
    return Next::End;
  }
  if (record.Following || record.Guard) {
    rideFollowYou(r, record);
    rideSay(r,
            "(" + r.PassName +
                " walked off instead of getting in. You stop waiting and follow them in your car. One short line.)",
            2);
    publish("action", r.Name, r.Name + " stopped waiting and follows you in their car");
  } else {
    wheel::actFor(ActVerb::StopFollowing, r.Driver, "");
    (void)afterDelay("rideDriveOff", 3s, [key = r.Key] {
      const npcs::NPC fresh = npcs::npcSnapshot(key);
      leaveByCar(fresh);
    });
    rideSay(r,
            "(" + r.PassName +
                " walked off and left you sitting in your car. You stop waiting and drive off. One short line.)",
            2);
    publish("action", r.Name, r.Name + " stopped waiting in the car (you walked off)");
  }
  addDriverMemory(r, r.PassName + " walked off instead of getting in your car, so you stopped waiting.");
  return Next::End;
}

// "waiting": the driver waits in the car for the passenger to get in, hurrying them now and then.
Next waitForPassenger(Ride& r, const RideTick& t) {
  const SteadyTime now = t.now;
  if (t.inCar) {
    setState(r, "boarding");
    return Next::Tick;
  }
  if (!t.ped.Veh) {
    setState(r, "car");
    return Next::Tick;
  }
  if (r.Passenger != "player" && t.known && t.V > 60) {
    setState(r, "coming");
    return Next::Tick;
  }
  if (r.Passenger == "player" && ((t.pl.Veh && !t.ped.InPV) || t.V > 100)) return stopWaiting(r, t);
  if (r.Passenger != "player" && !t.veh.empty() && lastCmdOver(r, now, 10s))
    wheel::actFor(ActVerb::RideIn, r.Passenger, "", t.veh);
  if (now - r.lastHurry >= hurryEvery() && t.V > 10) {
    r.lastHurry = now;
    rideSay(r,
            fmt::format(
                "(You're sitting in the driver's seat of your car, engine running, waiting for {} to get in as your "
                "passenger. You've been waiting {} seconds. Say something to hurry them up.)",
                r.PassName, std::chrono::duration_cast<std::chrono::seconds>(now - r.waitSince).count()),
            1);
  }
  if (now - r.waitSince > 240s) {
    rideSay(r, "(You waited ages in the car and " + r.PassName + " never got in. You're leaving. Tell them.)", 1);
    return Next::End;
  }
  return Next::Tick;
}

// "boarding": the passenger is in; off to the destination, or ask where to.
Next board(Ride& r, const RideTick& t) {
  if (!t.inCar) {
    setState(r, "waiting");
    return Next::Tick;
  }
  bool has = false;
  std::string dest;
  {
    std::lock_guard lock(ridesLock());
    has = r.HasDest;
    dest = r.DestName;
    r.State = has ? "driving" : "where_to";
    if (has) r.lastCmd = {};
  }
  if (has)
    rideSay(r,
            fmt::format("({} is in the car. You're driving them to {} now. Say something as you pull off.)", r.PassName,
                        dest),
            1);
  return Next::Tick;
}

// Sets the destination and sets off for it.
void setOff(Ride& r, const double x, const double y, const double z, const std::string& name) {
  std::lock_guard lock(ridesLock());
  r.DX = x, r.DY = y, r.DZ = z, r.HasDest = true, r.DestName = name;
  r.State = "driving";
  r.lastCmd = {};
}

// "where_to": no destination yet; the map's waypoint, or the driver's own trip, or asking again.
Next askWhereTo(Ride& r, const RideTick& t) {
  const SteadyTime now = t.now;
  if (!t.inCar) {
    setState(r, "waiting");
    return Next::Tick;
  }
  const Waypoint wp = waypointNow();
  if (wp.active) {
    const std::string name = describeLocation(false, wp.x, wp.y);
    setOff(r, wp.x, wp.y, wp.z, name);
    rideSay(r,
            fmt::format("({} marked where to go on the map: {}. You're driving there now. Say something.)", r.PassName,
                        name),
            1);
    return Next::Tick;
  }
  bool own = false;
  {
    std::lock_guard lock(ridesLock());
    own = r.Own;
  }
  if (own && r.asked && now - r.lastHurry > 25s) {
    if (auto there = ownDestination(t.record)) {
      setOff(r, there->X, there->Y, there->Z, there->Name);
      rideSay(r,
              fmt::format(
                  "({} didn't say where to, so you're going where you were headed anyway: {}. Tell them where you're "
                  "going as you pull off.)",
                  r.PassName, there->Name),
              1);
      return Next::Tick;
    }
  }
  if (r.asked) {
    if (now - r.lastHurry >= hurryEvery()) {
      r.lastHurry = now;
      rideSay(r, "(Still waiting for " + r.PassName + " to say where to go (mark it on the map). Say something.)", 2);
    }
    return Next::Tick;
  }
  r.asked = true;
  r.lastHurry = now;
  rideSay(
      r,
      own ? fmt::format("({} just got into your car as your passenger. Ask where they want to go (they can mark it on "
                        "the map), or say you're heading somewhere yourself.)",
                        r.PassName)
          : fmt::format("({} is in the car. Ask them where to: they should put it on the map.)", r.PassName),
      1);
  return Next::Tick;
}

// "arrived": the driver parks, whoever is not the player gets out and walks to the spot, and the
// arrival is said, remembered and told to the world.
Next arrive(Ride& r, const double dx, const double dy, const double dz, const std::string& destName) {
  bool own = false;
  {
    std::lock_guard lock(ridesLock());
    r.State = "arrived";
    own = r.Own;
  }
  wheel::actFor(ActVerb::Park, r.Driver, "");
  const std::string there = pointArg(dx, dy, dz);
  if (r.Passenger != "player")
    (void)startJob("rideDropOff", [p = r.Passenger, there](std::stop_token stop) {
      if (!pause(2500ms, stop)) return;
      wheel::actFor(ActVerb::LeaveVehicle, p, "");
      if (!pause(3s, stop)) return;
      wheel::actFor(ActVerb::Goto, p, there);
    });
  if (own || r.Passenger != "player")
    (void)startJob("rideDriverOut", [p = r.Driver, there](std::stop_token stop) {
      if (!pause(3s, stop)) return;
      wheel::actFor(ActVerb::LeaveVehicle, p, "");
      if (!pause(3s, stop)) return;
      wheel::actFor(ActVerb::Goto, p, there);
    });
  rideSay(r, fmt::format("(You've arrived at {} with {}. Say so.)", destName, r.PassName), 1);
  addDriverMemory(r, "You gave " + r.PassName + " a ride to " + destName);
  events::emitEvent({.Type = "ride_arrived",
                     .Data = Json{{"destination", destName}},
                     .Originator = r.Driver,
                     .Target = r.Passenger,
                     .Text = r.Name + " drove " + r.PassName + " to " + destName,
                     .Importance = 2});
  return Next::End;
}

// "driving": to the destination (which the player may move on the map) until close enough to arrive.
Next drive(Ride& r, const RideTick& t) {
  const Ped& ped = t.ped;
  const SteadyTime now = t.now;
  if (!ped.Veh) {
    setState(r, "car");
    return Next::Tick;
  }
  std::string destName;
  double dx, dy, dz;
  {
    std::lock_guard lock(ridesLock());
    destName = r.DestName, dx = r.DX, dy = r.DY, dz = r.DZ;
  }
  if (r.Passenger == "player" && !t.inCar && !t.pl.Veh) {
    wheel::actFor(ActVerb::Clear, r.Driver, "");
    rideSay(r, "(" + r.PassName + " got out of your car before you got to " + destName + ". Say something short.)", 2);
    return Next::End;
  }
  if (r.Passenger == "player" && !destName.empty()) {
    const Waypoint wp = waypointNow();
    if (wp.active && flat(wp.x, wp.y, dx, dy) > 30) {
      const std::string name = describeLocation(false, wp.x, wp.y);
      std::lock_guard lock(ridesLock());
      r.DX = dx = wp.x, r.DY = dy = wp.y, r.DZ = dz = wp.z, r.DestName = destName = name;
      r.lastCmd = {};
    }
  }
  if (!r.parkSet || r.forX != dx || r.forY != dy) {
    const Position spot = parkSpot(dx, dy, dz);
    r.pX = spot.X, r.pY = spot.Y, r.pZ = spot.Z, r.forX = dx, r.forY = dy, r.parkSet = true;
    std::lock_guard lock(ridesLock());
    r.lastCmd = {};
  }
  double speed = 0;
  if (r.lt != SteadyTime{}) {
    const double secs = std::chrono::duration<double>(now - r.lt).count();
    if (secs > 0) speed = flat(r.lx, r.ly, ped.X, ped.Y) / secs;
  }
  r.lx = ped.X, r.ly = ped.Y, r.lt = now;
  if (speed < 2.2) {
    if (r.slowSince == SteadyTime{}) r.slowSince = now;
  } else {
    r.slowSince = {};
  }
  const double slow = r.slowSince == SteadyTime{} ? 0 : std::chrono::duration<double>(now - r.slowSince).count();
  const double d = flat(ped.X, ped.Y, dx, dy);
  const int n = trafficAround(t.world.get(), r.Driver, ped.X, ped.Y);
  const bool arrived =
      d <= 30.5 || (d <= 61 && slow >= 4) || (d <= 91.4 && n >= 6 && slow >= 3) || flat(ped.X, ped.Y, r.pX, r.pY) < 7;
  if (arrived) return arrive(r, dx, dy, dz, destName);
  if (lastCmdOver(r, now, 12s))
    wheel::actFor(ActVerb::DriveCar, r.Driver, fmt::format("{:.1f},{:.1f},{:.1f},5", r.pX, r.pY, r.pZ));
  return Next::Tick;
}

// The step of each running state; "arrived" and "failed" have none, as the ride is over.
struct StateStep {
  std::string_view state;
  Next (*step)(Ride&, const RideTick&);
};
constexpr StateStep stateSteps[] = {
    {"car", getInCar},   {"coming", comeToPassenger}, {"waiting", waitForPassenger},
    {"boarding", board}, {"where_to", askWhereTo},    {"driving", drive},
};

// One tick of the ride: find the driver, look at the game, and run the step of the ride's state.
Next tick(Ride& r) {
  if (stateOf(r) == "failed") return Next::End;
  SnapshotPtr world = currentWorld();
  if (!world) return Next::Tick;
  const SteadyTime now = clock().steadyNow();
  const Ped* ped = world->ped(r.Driver);
  if (!ped) {
    findDriver(r, *world, now);
    return Next::Tick;
  }
  r.missSince = {};
  if (ped->Dead) return Next::End;
  const RideTick t = lookAround(r, world, *ped, now);
  bringFriendAlong(r, t);
  const std::string state = stateOf(r);
  for (const StateStep& s : stateSteps)
    if (s.state == state) return s.step(r, t);
  return Next::End;
}

// The ride's job: a tick a second for up to 25 minutes, until it arrives or fails.
void runRide(const RidePtr& ride, std::stop_token stop) {
  Ride& r = *ride;
  if (r.Passenger == "player" && stateOf(r) == "boarding") rideCompanion(r);
  while (clock().steadyNow() - r.Started < 25min) {
    if (!pause(1s, stop)) break;
    if (tick(r) == Next::End) break;
  }
  {
    std::lock_guard lock(ridesLock());
    if (r.State != "arrived") r.State = "failed";
  }
  if (r.madeComp && !companions::carFollowing(r.Key)) {
    wheel::actFor(ActVerb::Unbusy, r.Driver, "");
    companions::unregisterPackage(r.Driver, "Corvane_BusyPackage");
  }
}

}  // namespace

std::mutex& ridesLock() { return rides().mutex; }

RidePtr activeRide(std::string_view key) {
  auto& all = rides();
  std::lock_guard lock(all.mutex);
  auto it = all.rides.find(std::string(key));
  if (it == all.rides.end() || !running(*it->second)) return nullptr;
  return it->second;
}

bool inRide(std::string_view id) {
  if (id.empty() || id == "player") return false;
  auto& all = rides();
  std::lock_guard lock(all.mutex);
  for (const auto& [key, r] : all.rides)
    if (running(*r) && (r->Driver == id || r->Passenger == id || key == id)) return true;
  return false;
}

RidePtr playerRideNow() {
  auto& all = rides();
  std::lock_guard lock(all.mutex);
  for (const auto& [key, r] : all.rides)
    if (r->Passenger == "player" && (r->State == "driving" || r->State == "where_to" || r->State == "boarding"))
      return r;
  return nullptr;
}

std::vector<std::map<std::string, std::string>> rideStatus() {
  auto& all = rides();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(all.mutex);
  std::vector<std::map<std::string, std::string>> rows;
  for (const auto& [key, r] : all.rides)
    if (now - r->Started < 30min)
      rows.push_back({{"driver", r->Name},
                      {"passenger", r->PassName},
                      {"state", r->State},
                      {"destination", r->DestName},
                      {"note", r->Note}});
  return rows;
}

bool failActiveRide(std::string_view key, const std::string& note) {
  auto& all = rides();
  std::lock_guard lock(all.mutex);
  auto it = all.rides.find(std::string(key));
  if (it == all.rides.end() || !running(*it->second)) return false;
  it->second->State = "failed";
  if (!note.empty()) it->second->Note = note;
  return true;
}

void clearRides() {
  auto& all = rides();
  std::lock_guard lock(all.mutex);
  for (auto& [key, r] : all.rides) r->State = "failed";
  all.rides.clear();
  all.starting.clear();
}

Result<std::string> startRide(const npcs::NPC& driver, const std::string& passenger, const std::optional<Place>& dest,
                              const std::string& why, const std::string& bring, bool own) {
  const std::string key = driver.Key.empty() ? driver.ID : driver.Key;
  if (passenger == "player") portOf<PhonePort>()->encounterHow(key, "ride");
  auto world = currentWorld();
  if (!world) return fail("the game isn't connected");
  if (passenger != "player" && !dest) return fail("a ride for someone else needs a destination");
  const std::string passName = npcs::npcName(passenger);
  // The driver's key is held from here to the store, so that a second starter (hop-in beside an action)
  // is refused instead of running a second loop; a failed start frees it.
  {
    auto& all = rides();
    std::lock_guard lock(all.mutex);
    if (auto it = all.rides.find(key); it != all.rides.end() && running(*it->second))
      return fail(driver.Name + " is already giving " + it->second->PassName + " a ride");
    if (auto it = all.starting.find(key); it != all.starting.end())
      return fail(driver.Name + " is already giving " + it->second + " a ride");
    all.starting[key] = passName;
  }
  struct Free {
    std::string key;
    ~Free() {
      std::lock_guard lock(ridesLock());
      rides().starting.erase(key);
    }
  } free{key};

  if (!driver.Key.empty()) ensureCarAny(driver.Key);
  npcs::NPC npc = npcs::npcSnapshot(key);
  if (npc.Key.empty()) npc = driver;
  auto ride = std::make_shared<Ride>();
  Ride& r = *ride;
  r.Key = key, r.Name = npc.Name, r.Driver = npc.ID, r.Passenger = passenger, r.PassName = passName;
  r.State = "car", r.Started = clock().steadyNow(), r.Why = why, r.Own = own;
  if (passenger == "player" && !bring.empty()) r.Bring = std::string(trimSpace(bring));
  if (dest) r.DestName = dest->Name, r.DX = dest->X, r.DY = dest->Y, r.DZ = dest->Z, r.HasDest = true;

  if (auto found = inWorld(*world, npc); found && *found != npc.ID) {
    npcs::linkEntity(key, *found);
    npc = npcs::npcSnapshot(key);
    r.Driver = *found;
  }
  if (r.Driver.empty() || !world->ped(r.Driver)) {
    auto in = spawnVisitorInCar(*world, npc);
    if (!in) return fail(fmt::format("{} couldn't be brought here: {}", r.Name, in.error().message));
    npcs::linkEntity(key, in->ped);
    r.Driver = in->ped;
    r.Veh = ownCarOf(key);
    r.State = "coming";
    r.Note = in->manner;
  }
  auto latest = currentWorld();
  if (const Ped* ped = latest ? latest->ped(r.Driver) : nullptr;
      passenger == "player" && ped && ped->Veh && ped->Drv && ped->InPV && latest->PlayerState.Veh)
    r.State = "boarding";
  // From the store on, the destination is shared with SetRideDestination: what is told is read with it.
  const std::string destName = r.DestName;
  const bool hasDest = r.HasDest;
  const std::string name = r.Name;  // the ride's own job may change its record from the start on
  {
    std::lock_guard lock(ridesLock());
    rides().rides[key] = ride;
  }
  npcs::keepAlive(r.Driver);
  if (auto started = startJob("runRide", [ride](std::stop_token stop) { runRide(ride, stop); }); !started) {
    {
      std::lock_guard lock(ridesLock());
      ride->State = "failed";
      ride->Note = "the ride could not start (" + started.error().message + ")";
    }
    return fail(name + " can't come with the car: " + started.error().message);
  }
  // Said only once the ride runs: a refused one is told as such by the caller.
  writeSessionLog("ride", fmt::format("{} gives {} a ride ({}; {})", name, passName,
                                      destName.empty() ? "the map waypoint" : destName, why));
  publish("action", name, fmt::format("{} is giving {} a ride{}", name, passName, hasDest ? " to " + destName : ""));
  return name + " is coming with the car";
}

}  // namespace corvane::vehicles
