#pragma once
// Meetings that start at once: a person who agreed to meet the player is brought to a place, and the
// meeting ends when the two meet there, when nobody comes in 40 minutes, or when something replaces it.
// The meetings task steps every open meeting every 2 s while the game plays: it sends the person towards
// the place, brings the person back into the world when the game dropped it, drives the person over when
// the player waits in vain, and notices that the two met. Planned meetings ("scheduled") are filed and
// stepped by program/phone/planned.h, from the same task.
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/npcs/meetings.h"
#include "program/npcs/npc.h"

namespace corvane::phone {

// The place a name means through the senses' place model ("here" and the like: where the player is), for
// a person (actor: an entity id, may be empty); none when nothing matches well enough.
std::optional<Place> placeNamed(std::string_view name, std::string_view actor = {});

// Arranges a meeting that starts now at a place (a place name; empty: "here", where the player is).
// Errors: "no place called ..." (no snapshot to place "here"), "<name> is already with <player>" for a
// meeting here with someone beside the player. Any task; the visit and the waypoint it starts run on tasks
// of their own.
Result<npcs::Meeting> scheduleMeeting(std::string_view place, const npcs::NPC& npc);
// The person's first open meeting in list order (pending, traveling, waiting or scheduled), or none.
std::optional<npcs::Meeting> pendingMeeting(std::string_view key);
// Copies of every meeting, newest first.
std::vector<npcs::Meeting> meetings();
// Copies of every meeting, in creation order.
std::vector<npcs::Meeting> meetingsInOrder();
// A copy of the meeting with that id, or none.
std::optional<npcs::Meeting> meetingByID(std::int64_t id);
// Runs a change on the meetings and the running id under the phone lock; when it changed something the
// store is saved and the HUD woken.
void editMeetings(const npcs::MeetingChange& change);
// Sets the meeting's state and, when not empty, its note; saves; wakes the HUD.
void setMeeting(std::int64_t id, std::string_view state, std::string_view note);

// One step of one immediate meeting against the pass's snapshot. Meetings task only.
void stepMeeting(const Snapshot& world, std::int64_t id, std::stop_token stop = {});
// One pass of the meetings task: nothing unless the game plays and a snapshot exists; then every open
// meeting in list order, "scheduled" ones through stepPlanned (planned.h). Meetings task only (and tests).
void runMeetingsOnce(std::stop_token stop = {});
// The meetings task: a pass every 2 s until stop.
void runMeetings(std::stop_token stop);

}  // namespace corvane::phone
