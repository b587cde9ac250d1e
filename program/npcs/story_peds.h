#pragma once
// The pool of people a story may use: the NPC store's own pick from the snapshot, for the story director
// and the ambient scenes.
#include <vector>

#include "program/link/snapshot.h"

namespace corvane::npcs {

// The people usable for a story: living, human, unprotected, no story character, not fighting, fleeing,
// following, guarding or in a conversation, from 4 m to radius (three dimensions) from the player;
// copies in random order (the program's random source). Any task.
std::vector<Ped> storyPeds(const Snapshot& world, double radius);

}  // namespace corvane::npcs
