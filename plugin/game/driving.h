#pragma once
// Spawning, driving and weapons: the car-follow jobs, the pending car entry, the spawn and give jobs and
// the verbs of vehicles and weapons. Everything here is static and fixed in size; times are plug-in
// milliseconds. Game thread only.
#include <cstdint>

#include "common/link_args.h"
#include "plugin/game/game_control.h"

namespace corvane::plugin::game {

using link::EntityId;

inline constexpr int kDriveAfterJobs = 8;
inline constexpr int kSpawnJobs = 6;
inline constexpr int kGiveJobs = 4;
inline constexpr int kSettleSlots = 8;

// One person driving after the player.
struct DriveAfterJob {
  EntityId person;  // zero: free
  std::uint64_t lifeUntil;
  std::uint64_t nextCheckAt;
  std::uint64_t nextPlanAt;
  std::int32_t mode;  // 0 nothing planned, 2 behind the player's car, 3 toward the player on foot, 4 parked
  float targetX, targetY;
  std::int32_t nearInterval, midInterval, farInterval;  // seconds
  EntityId lastVehicle;
};
DriveAfterJob* driveAfterJobs();  // kDriveAfterJobs

// Starts or renews the person's job (text: "a,b,c" re-plan intervals, or null) and steers once.
void startDriveAfter(const EntityId& person, const char* text);
// Every job of the person waits ms and then plans anew.
void pauseDriveAfter(const EntityId& person, std::int32_t ms);
// Every job of the person back to the empty state (the clearing step of ACT).
void resetDriveAfter(const EntityId& person);

// A person sent to a car: once seated within the deadline, the person's car-follow job starts.
struct PendingCarEntry {
  EntityId person;
  EntityId vehicle;
  std::uint64_t deadline;
};
PendingCarEntry& pendingCarEntry();
// Writes the entry for the person walking to the vehicle (25 s to sit down); empties it when it holds
// the person.
void noteCarEntry(const EntityId& person, const EntityId& vehicle);
void cancelCarEntry(const EntityId& person);
void resetCarFollow();

// The frame's car-follow section: the pending entry, then every job.
void carFollowPass();

// The spawn queue (GameControl.queueSpawn) and the frame sections of the spawn and give jobs.
void queueSpawn(const SpawnRequest& request);
void spawnJobsStep();
void spawnResultsStep();
void settleSpawnedPass();
void settleSpawned(const EntityId& entity, bool vehicle);
// The script entry registered with VeviVari: runs on VeviVari's thread and never returns.
void veviVariScriptMain();
void resetSpawnJobs();
void resetGiveJobs();

// The weapon hand-over: queues a give job or answers its refusal.
void queueGiveWeapon(const EntityId& person, std::uint32_t weapon);
void giveJobsStep();

// TAKECAR: traffic cars near the player taken off the road for a person's own car.
void registerTrafficTakeover();

// The verbs of vehicles and seats, weapons, money and the wanted level.
void registerVehicleVerbs();
void registerWeaponVerbs();

// Registers the commands, verbs and frame sections of spawning, driving and weapons and fills the points
// that wait for them. Running it again changes nothing.
void installDriving();

// The tables above emptied (for tests of the static plug-in).
void resetDrivingTables();

}  // namespace corvane::plugin::game
