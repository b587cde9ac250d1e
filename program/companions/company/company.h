#pragma once
// Who is with whom, as short texts for prompts: how one person refers to another, the lines about a
// person's company, the crew tail, the group tag and the note for a companion texting the player; and
// a line the player says to all companions at once. No lock of its own: every function reads copies of
// the records and the snapshot, so any task may call it.
#include <string>
#include <string_view>
#include <vector>

#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::companions {

// A one-phrase look ("a young woman, looks like a tourist") from the snapshot's sex and the record's
// model name.
std::string lookOf(const Ped& ped);
// The look of the person with this id: its ped in the current snapshot, else its record alone.
std::string lookOfId(std::string_view id);
// How the viewer refers to the person: its look, or "Name (look)" when the viewer knows it.
std::string otherFor(std::string_view who, const Ped& ped);
std::string otherForId(std::string_view who, std::string_view id);

// Lines about who came with the person and who stands right next to it; empty when it is not in the
// snapshot.
std::string companionsText(const Snapshot& world, std::string_view id);
// The tail naming the player's crew around the person; empty when there is none.
std::string crewText(const Snapshot& world, std::string_view id);
// A short tag for the company of ped as the viewer sees it; empty when it has none.
std::string groupTag(const Snapshot& world, std::string_view who, const Ped& ped);
// The companion part of a phone-text prompt; empty for no companion or a captive. Asks the game where
// the companions are (up to 3 s each).
std::string companionPhoneNote(const npcs::NPC& npc);

// The game's followers and guards near the player, nearest first.
std::vector<Ped> groupCompanions(const Snapshot& world);
// The player says the line to the whole group: one answers, another adds its take. False, and nothing
// done, when nobody is near.
bool sayToGroup(const std::string& text, const std::string& source);

}  // namespace corvane::companions
