#pragma once
// Where the story director and the stories of other subsystems meet (a part of the program,
// storyPoints()): the director's log for the cameo and routine stories below the plug-ins, the pool of
// people a story may use, and the services of the areas above the NPC store that the director's stories
// call.
// Every point may be called from any task with no lock of the caller held.
#include <string>
#include <vector>

#include "platform/error.h"
#include "program/base/hook.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

// How a person brought near the player comes.
struct Arrival {
  std::string Entity;  // the person's entity id
  std::string How;     // a few words for logs and notes
};

struct StoryPoints {
  // "Director: " + text into the director's log. Filled by the story director. Absent: nothing.
  Hook<void(const std::string& text)> dirNote{Fill::Plugins, "StoryPoints.dirNote"};
  // Brings the persistent person near the player. Filled by the companions' cameos. Absent: an error.
  Hook<Result<Arrival>(const Snapshot& world, const NPC& npc)> knownArrives{
      Fill::Companions, "StoryPoints.knownArrives",
      [](auto&&...) -> Result<Arrival> { return fail("bringing someone over isn't available in this build"); }};
  // The point (x, y) lies within radius metres of the person's home or one of its work places. Filled by
  // the companions' cameos. Absent: false.
  Hook<bool(double x, double y, double radius, const NPC& npc)> nearHomeOrWork{Fill::Companions,
                                                                              "StoryPoints.nearHomeOrWork"};
  // One cameo of a persistent person near the player; whether someone came. Filled by the companions'
  // cameos. Absent: false.
  Hook<bool(const Snapshot& world)> persistentCameo{Fill::Companions, "StoryPoints.persistentCameo"};
  // Someone near the player heads off to its scheduled place; whether one did. The NPC store's routine
  // story, filled with the ambient scenes it belongs with. Absent: false.
  Hook<bool(const Snapshot& world)> routineStory{Fill::Companions, "StoryPoints.routineStory"};
};
StoryPoints& storyPoints();

// The people usable for a story: living, human, unprotected, no story character, not fighting, fleeing,
// following, guarding or in a conversation, from 4 m to radius (three dimensions) from the player;
// copies in random order (the program's random source). Any task.
std::vector<Ped> storyPeds(const Snapshot& world, double radius);

}  // namespace corvane::npcs
