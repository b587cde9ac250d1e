#pragma once
// The ACT command: one verb, one person, a target and an argument. runActCommand runs the steps every
// command goes through (the player, the clearing step, the verbs that need no person, the person tests,
// the other party T), then the verb of the index. The verbs of stance, movement and fights are carried
// out here; the other families' verbs are points that their parts fill (registerActVerb), and until then
// such a verb does nothing but say once in the host log that it waits. Game thread only.
#include <cstdint>

#include "common/link_args.h"
#include "common/link_words.h"
#include "plugin/host/points.h"

namespace corvane::plugin::game {

using link::EntityId;

// The verbs are the link's (common/link_words.h), the table the program sends them from.
using link::ActVerb;
using link::kActVerbCount;

// The families of the index, by the part that carries them out.
enum class VerbFamily : std::uint8_t { Companions, Stance, Vehicles, Weapons };

// One ACT command as the verbs see it.
struct ActCommand {
  ActVerb verb;
  EntityId person;
  EntityId target;  // as sent; the zero id when none
  EntityId other;   // T: the target, or the player when none
  EntityId player;  // P, read once per command
  const char* argument;
};

using ActHandler = void (*)(const ActCommand& command);

VerbFamily actVerbFamily(ActVerb verb);
// Whether a part has installed the verb's steps; until then the verb only says in the host log that it
// waits.
bool actVerbHandled(ActVerb verb);

// Installs a verb's steps; a later part fills the verbs of its family from its install step.
void registerActVerb(ActVerb verb, ActHandler handler);

// The answer a verb that Corvane.exe waits on gives when the person tests stop it, so that the wait ends
// with a refusal instead of its time-out.
void registerActRefusal(ActVerb verb, ActHandler refusal);

// The clearing step's car-follow part: resets every car-follow job that holds the person. Filled by the
// car-follow jobs; until then there are none to reset.
void setCarFollowReset(void (*reset)(const EntityId& person));
// "stop_following" and "dismiss" also empty the pending car entry when it holds the person. Filled by the
// car-follow jobs with the entry.
void setCarEntryCancel(void (*cancel)(const EntityId& person));

// Runs one ACT command; answers nothing.
void runActCommand(const char* verb, const EntityId& person, const EntityId& target, const char* argument);

// Installs the verbs of stance, movement and fights (stance_verbs.cpp).
void registerStanceVerbs();

}  // namespace corvane::plugin::game
