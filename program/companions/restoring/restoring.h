#pragma once
// Making a person the player's companion, and bringing persistent companions back after the plug-in
// says hello (a restarted program or game) and after the player respawned far away.
#include <string>
#include <string_view>

#include "program/npcs/npc.h"

namespace corvane::companions {

// Makes the person (entity id) the player's companion for the reason given; false for an empty id or a
// record that follows, guards or is dead already. Any task.
bool makeCompanion(std::string_view id, std::string_view why);

// Brings one persistent companion to the player (found in the world, or recalled) and has them follow
// again with a memory of it; false when there is no snapshot or the recall fails or is only queued.
// Blocks (a recall, 1.5 s): a task of its own.
bool restoreOne(const npcs::NPC& record);

// After a hello: waits for 6 s of play (at most 15 minutes), then brings back every persistent person
// who followed or guarded, retrying those who did not come up to 4 times, 10 s apart. One at a time; a
// second start returns at once. Blocks for minutes: a task of its own.
void restoreCompanions();

// After the player was wasted or busted at (x, y): once the player has settled (at most 300 s) 100 m or
// more from there, brings every living persistent companion back. One at a time. A task of its own.
void regroupAfterRespawn(std::string_view reason, double x, double y);

// A companion the game dropped (dead or despawned): when the record is a persistent companion not seen
// dead and was not brought back after a drop in the last 3 minutes, starts its recovery (3 s later) and
// returns true; the caller then keeps it a companion. Any task; returns at once.
bool companionDropped(const npcs::NPC& person);

// A group meet-up: the person (store key) met the player at the place (empty: any place). Every open
// meeting at that place made within 10 minutes of the person's newest one there is closed as met, and
// those people near the player become companions. Waits for nothing; a task of its own (it saves the
// phone store).
void companionMeetGroup(std::string_view key, std::string_view place);

// Places the entity at the point ("x,y,z" as written for the game); whether it was sent. A point that is no
// "x,y,z" moves nobody, and a companion is moved at most once in 4 minutes. Any task.
bool placePedAt(std::string_view id, std::string_view point);

// Stamps the entity as placed or found near the player now.
void notePlacedNear(std::string_view entity);
// Placed or found near the player less than 240 s ago.
bool justPlacedNear(std::string_view entity);
// How many stamps are kept (tests).
std::size_t placedNearStamps();

// "A", "A and B", "A, B and C".
std::string joinNames(const std::vector<std::string>& names);

}  // namespace corvane::companions
