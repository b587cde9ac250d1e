#pragma once
// The player's rides and the look of cars: the look queries (WAYPOINT, MHASH, OUTFIT, VLOOK), the fitting
// jobs of VFIT, the kept passenger seat, hop-in with E, the passenger's radio, the weapon mirror and the
// scripts list. Everything is static and fixed in size; times are plug-in milliseconds. Game thread only,
// except the flags and key times shared with the keyboard hook (plugin/host/keys.h), each a whole word.
#include <cstdint>

#include "common/link_args.h"

namespace corvane::plugin::game {

using link::EntityId;

inline constexpr int kFitJobs = 6;
inline constexpr int kFitParts = 160;
inline constexpr int kPoliceParts = 24;

// One car to dress like the car on record; free while inUse is 0.
struct VehicleFitJob {
  std::uint8_t inUse;
  EntityId vehicle;
  std::uint64_t started;
  std::uint64_t due;
  std::int32_t passes;  // 0 to 4
  std::uint32_t partKeys[kFitParts];
  std::uint32_t partValues[kFitParts];
  std::int32_t partCount;
  std::uint32_t policePreset;  // 0: none
  std::uint32_t policeParts[kPoliceParts];
  std::int32_t policePartCount;
  std::int32_t tint[3];
  std::uint8_t tintGiven;
};
VehicleFitJob* fitJobs();  // kFitJobs

// The ride the player keeps a passenger's seat in, and the put-backs' rate.
struct KeptSeatWatch {
  EntityId vehicle;  // zero: none remembered
  EntityId driver;
  std::int32_t seat;  // -3 at start
  std::uint64_t seenAt;
  std::uint64_t windowStart;
  std::int32_t windowCount;
  std::uint64_t nextPutBackAt;
};
KeptSeatWatch& keptSeatWatch();

// The commands: WAYPOINT, MHASH, OUTFIT and VLOOK answer at once; VFIT queues a fitting job.
void registerLookQueries();
void registerVehicleFit();

// Section 1, after the spawn and give jobs: the fitting jobs, then the kept seat.
void fitJobsStep();
void keptSeatStep();
// Section 15a.
void hopInStep();
// Sections 15c, 15f and 15g.
void radioMenuStep();
void weaponMirrorStep();
void scriptsListStep();

// Registers everything above with the dispatcher and the frame.
void installRides();

}  // namespace corvane::plugin::game
