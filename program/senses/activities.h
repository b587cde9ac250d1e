#pragma once
// Small everyday things the player does that the game does not announce (changing clothes, eating or
// drinking, switching cars, walking into a named building, a game script the user labelled as an
// activity) as player_activity events, and the shouts of the people in a fight around the player.
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "program/link/snapshot.h"

namespace corvane::senses {

// One player_activity event ("Vic changed clothes", with " (detail)"); nothing with player_activities
// off. Any task; waits for the bus.
void playerActivity(const std::string& activity, const std::string& detail, int importance);
// The player's activities between two snapshots; each event goes out from a short task of its own. The
// snapshot-handling task.
void detectActivities(const Snapshot& previous, const Snapshot& current);
// A game script's label that begins with "activity:" (any case, after blanks) becomes an activity of
// the words after it; true then, false for any other label. Returns at once.
bool scriptActivity(const std::string& label);

// The fighter (of fighters, by index into the snapshot's people) nearest to person by flat distance,
// under 25 m, not the person itself; earlier ones win ties.
std::optional<std::size_t> nearestFoe(const Snapshot& world, const std::vector<std::size_t>& fighters,
                                      const Ped& person);
// One tick of the combat shouts: up to two people in a fight around the player shout a few words, at
// most once per shout gap. The shout task.
void chatterPass();
// Every 2 s until stop: chatterPass.
void runCombatChatter(std::stop_token stop);

}  // namespace corvane::senses
