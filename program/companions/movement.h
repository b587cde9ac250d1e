#pragma once
// Companions on the move: the five movement actions (in their car, on foot, waiting in it, a car taken
// for the player, made to follow at gunpoint), following on foot with its watcher that repeats the
// get-out while the player walks, the player's own get-out words, and the watcher that brings a taken
// car to the player. Run functions run on the caller's task; the watchers on tasks of their own.
#include <string>

#include "program/npcs/npc.h"

namespace corvane::companions {

// Takes the person out of any car and back to following on foot; reason goes to the session log.
void followOnFoot(const std::string& reason, const npcs::NPC& person);
// For every line the player says, before it is routed: a get-out request gets the addressed companions
// (an entity id, "group", the player id or empty for nobody in particular) out of their cars.
void getOutCommand(const std::string& addressee, const std::string& line);
// Whether the player's words ask to get out of the car (and nothing vetoes it).
bool asksToGetOut(std::string_view line);
// Drives a taken car to the player and parks it (at most 180 s); the person's store key.
void bringCarToPlayer(const std::string& key, std::stop_token stop);
// The memory and the spoken line after a car was brought.
void noteCarTaken(const npcs::NPC& person);
// Puts the five actions into their places (install step).
void addMovementActions();

}  // namespace corvane::companions
