#pragma once
// The player's own state from snapshot to snapshot (carrying someone, busted, wasted) as events, memories
// and spoken reactions; a person's reaction to a gun pointed at it; who is knocked out; who is against
// the player right now; and the loop that lets a companion greet the player when it rejoins them.
//
// Each map below has its own mutex, held only for one read or update; none is held while a reaction is
// queued, a memory is stored or another area is asked.
#include <optional>
#include <stop_token>
#include <string>

#include "program/base/clock.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::senses {

// Carried, put down, busted, wasted, and people aiming at people. The snapshot-handling task.
void detectPlayerState(const Snapshot& previous, const Snapshot& current);

// Queues an urgent reaction (key "state") of a living human of the snapshot to text, addressed to the
// player; nothing for anyone else. Returns at once.
void speakIfAwake(const Snapshot& world, const std::string& id, const std::string& text);
// The first companion of the snapshot within the nearby radius + 3 m of the player reacts to text
// aloud (urgent, key "state"). Returns at once.
void companionsReact(const Snapshot& world, const std::string& text);

// Someone ("player" or the aimer's entity id) points a gun at target: the target reacts aloud, at most
// once a minute whoever aims, and remembers an aimer who is not the player. Returns at once.
void gunPointedAt(const std::string& who, const Ped& target);

// Notes a person of a new snapshot (received at): when its ragdoll began, and its knocked-out window
// when the game reports it down. The snapshot-handling task.
void noteRagdoll(SystemTime at, const Ped& person);
// Knocked out: not dead, and down, or ragdolled at 1 to 149 health, or ragdolled for over 2.5 s, or
// ragdolled within 90 s of being reported down. Any task.
bool unconscious(const Ped& person);
// Against the player right now: targets the player, dislikes or hates the player (Rel 4 or 5), or its
// record is the player's enemy or on a hostile visit that has not failed. Any task.
bool againstPlayerNow(const Ped& person, const npcs::NPC& npc);

// When a companion (by record key) last rejoined the player, within the last 90 s; none otherwise.
std::optional<SystemTime> gotBackAt(const std::string& key);
// One pass of the companion-return loop.
void returnsPass();
// Every 3 s while the game plays, until stop: returnsPass.
void runReturns(std::stop_token stop);

}  // namespace corvane::senses
