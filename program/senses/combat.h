#pragma once
// The fight each person near the player is in: how it started, whom it is against, how often the
// person was hit, whether it is badly hurt and whether a gun came out. From that record come the session
// log's combat lines, the short lines people shout when a fight kicks off or turns, the prompt note of
// someone in a fight or just out of one, and the answers to "is this person fighting", "is this
// companion caught up in one", "is this person hurt now" and "is its normal talk skipped".
//
// The combat mutex guards the records and the two reaction times, and is held only for one pass over
// them: never while a name is looked up (the store lock), the configuration is read, a reaction is
// queued or the session log is written. Lock order: the combat mutex is never held when the store lock
// is taken, and nothing takes it under the store lock.
#include <string>
#include <string_view>

#include "program/events/points.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::senses {

// Keeps each person's fight state from the new snapshot and the previous one's people, writes the
// combat lines and hands the fight reactions to combatReactAs on short tasks of their own. The
// snapshot-handling task.
void trackCombat(const Snapshot& current, const events::PeopleById& previousPeople);

// A record of the person exists and is active. Any task.
bool combatActive(std::string_view id);
// How the person's fight began, worded to it, or "a fight". Any task.
std::string combatStateText(std::string_view id);
// The prompt note of a person in a fight or just out of one; empty otherwise. Any task.
std::string combatNote(std::string_view id);
// With the setting combat_state on: a companion in a fight, or anyone else in an active fight. Any task.
bool combatSkipsDialogue(std::string_view id);
// The person follows or guards the player by its record, else by the current snapshot. Any task.
bool isCompanionID(std::string_view id);
// A companion whose own fight or the player's is on, or while the player fights or shoots. Any task.
bool companionInFight(std::string_view id);
// Dead, down, at low health, or badly hurt in a fight that is on or ended less than 5 minutes ago; false
// when the person is not in the current snapshot. Any task.
bool injuredNow(const npcs::NPC& npc);

// Queues one in-fight line of p (urgent, key "combat-" + id): a reaction to situation, or with a quote
// an answer to the player's words. Nothing with combat_state off, for a person knocked out, protected or
// in a game conversation, beyond the nearby radius, or when the rate limits say no. Returns at once.
void combatReactAs(const Snapshot& world, const std::string& situation, const std::string& quote, bool first,
                   const Ped& p);
// The text between the first and the last double quote of a line; the line unchanged with fewer than two.
std::string stripTriggerQuote(std::string_view line);

}  // namespace corvane::senses
