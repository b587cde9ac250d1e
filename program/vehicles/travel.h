#pragma once
// Sending a person somewhere the way a real person goes: a short way on foot, a long way in their own
// car, which they find beside them, where they parked it, where they left it, or which is brought to a
// road near them. Leaving by car for their own place or home, and adopting a car that came too late.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "program/actions/vehicles_port.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::vehicles {

// "driving", "walking", "getting their car", or empty (a companion stays, or not in the world). Returns at
// once; a fetch runs on a task of its own, one per person.
std::string travel(bool run, double x, double y, double z, const npcs::NPC& npc);
// Gets the person's own car and drives to the point, else walks. Takes the person's on-the-way mark off
// on every way out. Blocks for up to a minute.
void fetchOwnCarAndDrive(double x, double y, double z, const npcs::NPC& npc);
// The person's own car near their ped in the current snapshot.
actions::OwnCar ownCarNear(const npcs::NPC& npc);
// The own-car lookup for the ped; one at a time per person. Blocks for many seconds (road nodes, spawns):
// never on the line consumer.
actions::OwnCar ownCarNearAt(const Snapshot& world, const npcs::NPC& npc, const Ped& ped);
// The person's own-car lock, made on first use and kept.
std::shared_ptr<std::mutex> ownCarLock(std::string_view key);
// Leaves by car for their own place or home; whether they set off.
bool leaveByCar(const npcs::NPC& npc);
// Watches 40 s for a late car of the model within 6 m of (x, y) and makes it the person's.
void adoptLateCar(const std::string& key, const std::string& modelKey, double x, double y);
void notePendingCar(std::string_view key, bool on);
bool carSpawnPending(std::string_view key);

}  // namespace corvane::vehicles
