#pragma once
// Which entity in the game is a person's own car, the notes that tell a person whose car they sit in and
// what state the player's car is in, and bringing a person in at the wheel of their own car.
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::vehicles {

// Records the entity as the person's car, in memory and in the record. Any task; takes the own-cars lock,
// then the store lock.
void noteOwnCar(std::string_view key, std::string_view carEntity);
// The person's car in the game: the noted entity, else the record's one when noted less than 12 hours
// ago; empty when none.
std::string ownCarEnt(const npcs::NPC& npc);
// Forgets the noted entity of the person's car (a new car was given).
void forgetOwnCar(std::string_view key);
// Empties the noted cars (a chain switch).
void clearOwnCars();

// Paints the car entity in the colour of the person's car after 1.5 s; nothing for a patrol car or a
// colour the paint table does not know. Blocks: run it on a task of its own.
void paintOwnCar(std::string_view carEntity, const npcs::NPC& npc);

// At most one prompt note: whose car the person with that entity id sits in.
std::vector<std::string> carOwnNote(std::string_view ped);
// At most one prompt note on flat tyres and open doors of the player's car, for a person riding in it.
std::vector<std::string> carConditionNote(std::string_view ped);

struct InCar {
  std::string ped;     // the person's entity id
  std::string manner;  // "drives up in their own Karin Sultan"
};
// Brings the person in at the wheel of their own car near the player: their parked car reused, a traffic
// car taken over, a road node behind the player, a driven road, and last plainly behind the player. far
// starts farther away; minimum keeps the start at least that far (0 for none). Blocks for a long time
// (many requests): run it on a task of its own, never on the line consumer.
Result<InCar> spawnInCarMin(const Snapshot& world, bool far, double minimum, const npcs::NPC& npc);
Result<InCar> spawnVisitorInCar(const Snapshot& world, const npcs::NPC& npc);

}  // namespace corvane::vehicles
