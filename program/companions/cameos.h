#pragma once
// Cameos: the persistent characters whose usual places (home, schedule, last seen) lie near a point,
// and one of them brought near the player in the way that fits where both are, after which the person
// lives a short ambient scene of their own (ambient.h).
//
// The cameo lock guards the cooldown map only and is held while the list of candidates is walked; the
// arrivals run as tasks of their own on copies of the record and hold no lock while they wait.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/companions/vehicles_port.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::companions {

// How a person brought near the player comes.
struct Arrival {
  std::string Entity;  // the person's entity id
  std::string How;     // a few words for logs and notes
};

// A point on the map, metres.
struct Anchor {
  double X = 0, Y = 0;
};

// The usual places of a person: the biography's address, the quick biography's home, the quick
// biography's schedule entries and the last known position, each only when its x (for the last
// position: x or y) is not 0. A coordinate that is not a number counts as not 0 (and is near nothing).
std::vector<Anchor> anchorsOf(const npcs::NPC& npc);

// One person listed by persistentNear: who it is, not the whole record (a few hundred whole records
// cost more to copy than the scan that finds them). A caller that needs the record reads it by Key.
struct NearPerson {
  std::string Key;  // store key
  std::string CVID;
  std::string Name;
};

// The persistent characters (not deceased, not police, not animals, with a look, not following or
// guarding, not already in the snapshot) whose nearest anchor lies within radius of (x, y), nearest
// first; equal distances in the order of their CVIDs. A person without anchors stands 1e9 m off. Any
// task; takes the store lock once for the scan.
std::vector<NearPerson> persistentNear(const Snapshot& world, double x, double y, double radius);

// Whether (x, y) lies within radius of the person's home (biography's address, else the quick
// biography's home; x or y not 0) or of a schedule entry of the category "work".
bool nearHomeOrWork(double x, double y, double radius, const npcs::NPC& npc);

// One cameo near the player on foot and outdoors: the first person near who was not picked in the
// last 20 minutes (picked means stamped, also when the arrival then fails) comes over. True when
// someone was brought or found near the player. Blocks for the game's answers: not on the line consumer.
bool inPersistentCameo(const Snapshot& world);

// Brings the persistent person to the player: its ped found near (a scene at once), driving, boarding
// its own car, spawned on foot 100-130 m off when the player is inside, else driving up in its own car.
// Starts the arrival's task and returns the entity and a few words on how it comes. Blocks for the
// game's answers: not on the line consumer.
Result<Arrival> knownArrives(const Snapshot& world, const npcs::NPC& npc);

// The person drives to 30 m from the player on the side it comes from, parks, walks up and has its
// scene. Blocks up to 300 s plus the scene: a task of its own.
void arriveByCar(const std::string& key, const std::string& entity);

// Forgets who was picked when (tests).
void clearCameoCooldowns();

}  // namespace corvane::companions
