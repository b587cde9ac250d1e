#pragma once
// What the people near the player visibly do from one snapshot to the next (draw or put away a weapon,
// react to a threat, get into or out of a vehicle, break into a run, fall, go into the water), what the
// player does (walk into or out of a building, run a red light), and a siren passing: small, short-lived
// events whose repeats the bus's keys and windows hold down.
#include "program/events/points.h"
#include "program/link/snapshot.h"

namespace corvane::senses {

// The snapshot-handling task, once per new snapshot. Runs never overlap; the events are collected under
// the detector's own lock and added once it is let go.
void detectSenseEvents(const Snapshot& previous, const Snapshot& current, const events::PeopleById& previousPeople);
// A vehicle waiting at the lights, standing, not the player's, right in the player's path (5.5 m across
// the heading, 8 m along it).
bool ranRedLight(const Snapshot& world);

}  // namespace corvane::senses
