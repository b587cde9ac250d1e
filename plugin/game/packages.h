#pragma once
// Behaviour packages (talk, hold, follow) over the sixteen package records. Game thread only.
#include "common/link_args.h"

namespace corvane::plugin::game {

using link::EntityId;

// Takes the person into the table (kind word talk, hold or follow; the zero target means the player) and
// turns it toward the target once; a second start changes only target, kind and run. Nothing for the
// zero id, a person that is gone, dead or protected, another kind word, or a full table.
void startBehaviourPackage(const EntityId& person, const char* kind, const EntityId& target, bool run);
// Takes the person out; a stranger that was walking at the start walks on.
void clearBehaviourPackage(const EntityId& person);
// The upkeep, once per frame while the pipe is open.
void tendBehaviourPackages();

}  // namespace corvane::plugin::game
