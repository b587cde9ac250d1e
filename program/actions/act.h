#pragma once
// The ACT command: one line of five tab-separated fields (ACT, the verb, the person's entity id, the
// target, the argument) that the plug-in's action handler carries out. act is the road most senders use:
// it writes the player as the target when none is given, sends "follow" toward the player and
// "bodyguard" as the configured companion script, and then tells the companion code. Lines that sendCmd
// drops (the game paused or in the background, a protected story character, a full queue) are simply
// not carried out. Any task; never blocks.
#include <string>
#include <string_view>

#include "program/link/command_catalogue.h"
#include "program/npcs/npc.h"

namespace corvane::actions {

// Sends one ACT line for the person; an empty target (or "player") is the player.
void act(link::ActVerb verb, std::string_view target, std::string_view arg, const npcs::NPC& person);

// The verb act sends: "follow" toward the player and "bodyguard" (toward anyone) become "follow" when the
// companion script is exactly "follow", else "bodyguard"; every other verb unchanged.
link::ActVerb companionVerb(link::ActVerb verb, std::string_view target, std::string_view companionScript);

}  // namespace corvane::actions
