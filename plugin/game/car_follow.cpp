// Car-follow jobs: a seated person drives after the player, behind the player's car while the player
// drives, toward the player on foot, and parks once near. Orders are given again only when the mode
// changes or the distance band's interval has passed, so the game is not flooded with driving tasks.
#include <cmath>

#include "plugin/game/driving.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"

namespace corvane::plugin::game {
namespace {

// Keeps a small table of drive-after jobs and one pending car entry, and turns them into driving
// orders. startDriveAfter fills or reuses a job and calls steer at once; carFollowPass then drops
// expired jobs, spaces out the checks and calls steer again without force. steer chooses between
// driving behind the player's car (mode 2), driving to the player on foot (mode 3) and parking
// (mode 4). Mode 0 means that no order stands, so setting it makes the next steer give a fresh
// one. noteCarEntry records someone still on the way into a car, and the pass starts their job
// once they sit in it.
constexpr std::uint64_t kLife = 1'200'000;
constexpr std::uint64_t kCheckEvery = 500;
constexpr std::uint64_t kCarEntryWait = 25'000;
constexpr std::uint64_t kVehicleSetup[] = {0x58e3d977b71b3ec8ull, 0xcaef901a142f5b16ull, 0x4b9b99ee3a1262a6ull};
constexpr std::uint64_t kDrivingAbility = 0xfbd03a3c4e6a0057ull;
constexpr std::uint64_t kDriveTo = 0x9a6288581d5d55d0ull;
constexpr std::uint64_t kCruiseSpeed = 0x82ce26f7a3647b42ull;
constexpr std::uint64_t kVehicleAction = 0x4cc61ed63bd62311ull;
constexpr std::int32_t kDrivingStyle = 786603;
constexpr float kPi = 3.14159265f;

DriveAfterJob jobs[kDriveAfterJobs];
PendingCarEntry carEntry;

// The intervals are in seconds. The person stays zero, which is what marks a slot as free.
constexpr DriveAfterJob emptyJob() {
  DriveAfterJob job{};
  job.nearInterval = 5;
  job.midInterval = 10;
  job.farInterval = 20;
  return job;
}

// A run of decimal digits at p (at least one), advancing p; -1 when p holds no digit.
std::int64_t digitsAt(const char*& p) {
  if (*p < '0' || *p > '9') return -1;
  std::int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    // Digits past this limit are still consumed but no longer added, so the value stays below
    // 10,000,000 and cannot overflow however long the run is.
    if (value < 1'000'000) value = value * 10 + (*p - '0');
    ++p;
  }
  return value;
}

// A value outside 1 to 120, including the -1 for a missing number, leaves the interval as it was
// instead of being clamped.
void takeInterval(std::int32_t& interval, std::int64_t value) {
  if (value >= 1 && value <= 120) interval = static_cast<std::int32_t>(value);
}

// Reads up to three comma-separated seconds: near, middle, far. "8,0,30" sets near to 8, rejects
// the 0 so that middle keeps its value, and sets far to 30. Null or text that does not start with
// a digit changes nothing.
void readIntervals(DriveAfterJob& job, const char* text) {
  if (!text || *text < '0' || *text > '9') return;
  const char* p = text;
  takeInterval(job.nearInterval, digitsAt(p));
  if (p[0] != ',' || p[1] == '\0') return;
  ++p;
  takeInterval(job.midInterval, digitsAt(p));  // ",," gives no second value and reads on
  if (p[0] != ',' || p[1] < '0' || p[1] > '9') return;
  ++p;
  takeInterval(job.farInterval, digitsAt(p));
}

void park(DriveAfterJob& job, const EntityId& vehicle, std::uint64_t now) {
  job.mode = 4;
  job.nextPlanAt = now + 5000;
  if (usable(kVehicleAction)) Native(kVehicleAction).id(job.person).id(vehicle).integer(6).integer(8000).run();
  setKeepTask(job.person, 1);
}

void steer(DriveAfterJob& job, bool force) {
  const EntityId player = playerPerson();
  const EntityId vehicle = vehicleOf(job.person, 0);
  // Leaving here keeps mode and times untouched; carFollowPass is what sets mode 0 for someone out
  // of their car.
  if (vehicle.isZero() || !isInVehicle(job.person)) return;
  const EntityId playerVehicle = vehicleOf(player, 0);
  const bool playerDriving = !playerVehicle.isZero() && isInVehicle(player);
  const std::uint64_t now = nowMs();
  // The setup calls are made once per vehicle, and again when the person turns up in a different
  // one.
  if (!(vehicle == job.lastVehicle)) {
    job.lastVehicle = vehicle;
    for (std::uint64_t hash : kVehicleSetup)
      if (usable(hash)) Native(hash).id(vehicle).integer(0).run();
  }
  const Vec4 a = positionOf(playerDriving ? playerVehicle : player);
  const Vec4 b = positionOf(vehicle);
  Vec3 destination{a.x, a.y, a.z};
  std::int32_t wanted = 3;
  if (playerDriving) {
    float h = headingOf(playerVehicle);
    if (!std::isfinite(h)) h = 0.0f;
    // Brings the heading into -pi to pi by whole turns. The cap of 64 turns keeps a huge value
    // from holding up the frame.
    for (int i = 0; i < 64 && h > kPi; ++i) h -= 2.0f * kPi;
    for (int i = 0; i < 64 && h < -kPi; ++i) h += 2.0f * kPi;
    // The point lies 10 units behind the player's car. With heading 0 the x shift is 0 and the y
    // shift is -10 * sin(pi/2), so it is (a.x, a.y - 10).
    destination.x = a.x + 10.0f * fastSine(h);
    destination.y = a.y - 10.0f * fastSine(h + kPi / 2.0f);
    wanted = 2;
  }
  const float d = std::sqrt(squaredFlat(b.x, b.y, a.x, a.y));
  // Parking starts at 50 but a parked car sets off again only beyond 60. At 55 a parked driver
  // stays and a driving one keeps coming, so small steps by the player do not make the car stop
  // and start.
  if (!playerDriving && d <= 50.0f) {
    if (job.mode == 4 && !force) return;
    park(job, vehicle, now);
    return;
  }
  if (!playerDriving && job.mode == 4 && d <= 60.0f) {
    if (force) park(job, vehicle, now);
    return;
  }
  const std::int32_t interval = d <= 100.0f ? job.nearInterval : d <= 300.0f ? job.midInterval : job.farInterval;
  // The wait was fixed when the last order was given. An order made at distance 400 holds for the
  // far interval even if the car gets close sooner, unless the mode changes. A parked job has mode
  // 4, which never equals wanted, so it drives off at once.
  if (!force && wanted == job.mode && now < job.nextPlanAt) return;
  job.mode = wanted;
  std::uint64_t wait = static_cast<std::uint64_t>(interval) * 1000u;
  job.nextPlanAt = now + (wait < 1000 ? 1000 : wait);
  job.targetX = destination.x;
  job.targetY = destination.y;
  if (usable(kDrivingAbility)) Native(kDrivingAbility).id(job.person).real(1.0f).run();
  setEventsBlocked(job.person, 1);
  const float speed = playerDriving ? 20.0f : 15.0f;
  if (usable(kDriveTo))
    Native(kDriveTo)
        .id(job.person)
        .id(vehicle)
        .vector(destination)
        .real(speed)
        .integer(1)
        .integer(0)
        .integer(kDrivingStyle)
        .real(playerDriving ? 6.0f : 40.0f)
        .real(-1.0f)
        .run();
  if (usable(kCruiseSpeed)) Native(kCruiseSpeed).id(job.person).real(speed).run();
  setKeepTask(job.person, 1);
}

}  // namespace

DriveAfterJob* driveAfterJobs() { return jobs; }
PendingCarEntry& pendingCarEntry() { return carEntry; }

void startDriveAfter(const EntityId& person, const char* text) {
  if (person.isZero()) return;
  DriveAfterJob* job = nullptr;
  for (DriveAfterJob& j : jobs)
    if (j.person == person) job = &j;
  // Runs after the search for the person's own job, so a free slot earlier in the table cannot
  // give one person two jobs.
  for (DriveAfterJob& j : jobs)
    if (!job && j.person.isZero()) job = &j;
  // With a full table the first job is overwritten, and its person gets no more orders from here.
  if (!job) job = &jobs[0];
  bool force = true;
  if (job->person == person) {
    // Repeating the request for a running job renews its life and intervals but does not repeat
    // the order, unless the job was paused or interrupted.
    force = job->mode == 0;
  } else {
    *job = emptyJob();
    job->person = person;
  }
  readIntervals(*job, text);
  job->lifeUntil = nowMs() + kLife;
  steer(*job, force);
}

// Holds back the checks of carFollowPass for ms, and mode 0 makes the first check afterwards order
// anew. startDriveAfter does not look at nextCheckAt, so calling it ends the pause early.
void pauseDriveAfter(const EntityId& person, std::int32_t ms) {
  if (person.isZero()) return;
  for (DriveAfterJob& job : jobs)
    if (job.person == person) {
      job.nextCheckAt = nowMs() + static_cast<std::uint64_t>(ms < 0 ? 0 : ms);
      job.mode = 0;
    }
}

void resetDriveAfter(const EntityId& person) {
  if (person.isZero()) return;
  for (DriveAfterJob& job : jobs)
    if (job.person == person) job = emptyJob();
}

void cancelCarEntry(const EntityId& person) {
  if (!person.isZero() && carEntry.person == person) carEntry = PendingCarEntry{};
}

void noteCarEntry(const EntityId& person, const EntityId& vehicle) {
  carEntry = PendingCarEntry{person, vehicle, nowMs() + kCarEntryWait};
}

void carFollowPass() {
  const std::uint64_t now = nowMs();
  if (!carEntry.person.isZero() && now <= carEntry.deadline) {
    if (entityExists(carEntry.person) && isInVehicle(carEntry.person)) {
      // Copied before the record is cleared, since startDriveAfter takes a reference and would
      // otherwise see a zero person.
      EntityId person = carEntry.person;
      carEntry = PendingCarEntry{};
      startDriveAfter(person, nullptr);
    }
  } else {
    carEntry = PendingCarEntry{};
  }
  for (DriveAfterJob& job : jobs) {
    if (job.person.isZero()) continue;
    if (now > job.lifeUntil || !entityExists(job.person) || isDead(job.person)) {
      job = emptyJob();
      continue;
    }
    if (now < job.nextCheckAt) continue;
    job.nextCheckAt = now + kCheckEvery;
    // Mode 0 makes the drive order go out afresh once the person is seated again and the fight is
    // over.
    if (!isInVehicle(job.person) || isFighting(job.person, EntityId{})) {
      job.mode = 0;
      continue;
    }
    setEventsBlocked(job.person, 1);
    setKeepTask(job.person, 1);
    steer(job, false);
  }
}

void resetCarFollow() {
  for (DriveAfterJob& job : jobs) job = emptyJob();
  carEntry = PendingCarEntry{};
}

}  // namespace corvane::plugin::game
