#pragma once
// Two questions the actions ask about people: whom a name or a short description means, and whether
// phone numbers may come up between a person and the player. Any task; no lock of the actions is held.
#include <optional>
#include <string_view>

#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::actions {

// The person of the snapshot (other than the one looking) that a name or a short description means; the
// text is expected in lower case. By name first: the first living person whose lower-cased name holds
// the text, or whose last name word the text holds. Else by description among the living humans ("man",
// "woman", "cop", "police", "officer"): the one nearest to the player. None without a snapshot.
std::optional<Ped> findPedByDescription(const Snapshot* world, std::string_view looker, std::string_view text);

// Whether phone numbers may come up: in the person's newest 16 history lines of the last 30 minutes both
// the person and the player spoke more than twice and numbers or plans were mentioned; else whether the
// player asked for a number lately.
bool numberTalkOK(const npcs::NPC& person);
// Whether a line speaks of phone numbers ("number", "text me", "hmu", ...) or of plans ("meet up",
// "tonight", "grab a drink", ...), as whole words in any case.
bool mentionsNumbersOrPlans(std::string_view line);

}  // namespace corvane::actions
