#pragma once
// Small tests of who hears, who answers and who is with whom: the person riding with the player, whether
// the player's line names someone else, whether a reply would answer the speaker's own line, talk-menu
// picks, the strong-together marks and whether a person is at work.
#include <span>
#include <string>
#include <string_view>

#include "program/link/snapshot.h"

namespace corvane::dialogue {

// Notes the time for every living person in the player's vehicle. Called regularly by the behaviour
// packages' loop.
void noteCarMates(const SnapshotPtr& world);

// The candidate riding with the player (in the car now, or seen in it within 120 s and within 15 m),
// the most recently seen first; "" when none.
std::string rideMate(const SnapshotPtr& world, std::span<const Ped> candidates);

// Whether the player's line (lower case) names a candidate other than the addressee by first name, or a
// police candidate as "officer" or "cop".
bool namesSomeoneElse(std::span<const Ped> candidates, std::string_view addressee, std::string_view lowerLine);

// Whether the trigger quotes one of the speaker's own two newest lines (12 characters or more), without
// the player's name followed by ":".
bool answersOwnLine(std::string_view speaker, std::string_view trigger);

// Records that the player chose this person in the talk menu now (the player's line intake).
void notePicked(std::string_view id);
// Picked in the talk menu less than 20 s ago.
bool pickedRecently(std::string_view id);

// The pair's strong-together mark is under 120 s old (or set ahead).
bool strongTogether(std::string_view id, std::string_view other);

// Whether the person is at work now: a service or bouncer group anywhere; near its work spot unless its
// schedule says otherwise; or near the place its schedule puts its work now.
bool atWorkNow(const SnapshotPtr& world, const Ped& ped);

}  // namespace corvane::dialogue
