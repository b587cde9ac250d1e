#pragma once
// People at the wheel: the crash watch over every driver near the player, and the drive-park-walk run
// that takes a seated driver to a point, parks on the street nearby and walks them in. The traffic
// count, the distance words and the park spot are shared with the rides. A run is a job of its own
// (program/base/jobs.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/link/command_catalogue.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::vehicles {

// Vehicles within 45 m of (x, y) not driven by the driver (vehicles without a driver count).
int trafficAround(const Snapshot* world, std::string_view driver, double x, double y);
// "about 98 ft away: you're there", ... "about 1.2 miles away".
std::string proximityText(int traffic, double metres);
// The road node within 70 m of the point, else the point itself. Asks the game: not on the line consumer.
Position parkSpot(double x, double y, double z);

struct ParkRun {
  double x = 0, y = 0, z = 0;
  std::string name;
  bool walk = true;
  double px = 0, py = 0, pz = 0;
  double forX = 0, forY = 0;
  bool spotFor = false;  // the park spot was worked out for (forX, forY)
};
// Drives the seated person to the point, parks and (walk) walks in; a run already going for the person
// takes the new target. Returns at once: the run is a job of its own, and the error says why it could
// not start.
Result<void> driveParkWalk(const std::string& place, bool walk, double x, double y, double z, const npcs::NPC& npc);
// A copy of the person's run, when one is going.
std::optional<ParkRun> drivingTo(std::string_view key);
// The companion (entity id or store key) follows the player in their own car. Any task.
bool followsInOwnCar(std::string_view id);
// At most one prompt line on the run the person is on.
std::vector<std::string> driveNote(std::string_view key, std::string_view ped);

// The crash watch; on the line consumer for every snapshot.
void detectDriving(const Snapshot& current);
// At most one prompt line on the driver's recent crashes.
std::vector<std::string> crashNote(std::string_view ped);
// Empties the crash watch (tests and benchmarks).
void clearCrashWatch();
// Drivers the crash watch holds (tests).
std::size_t crashWatchSize();

}  // namespace corvane::vehicles
