#pragma once
// Narration and spontaneous reactions. A narrated sentence from a trigger, a mod or a plug-in is shown
// (or spoken), recorded and becomes an event, and the people concerned answer it; the narrator says one
// wry line about a big event; the closest witness of a big event reacts aloud; and one person says one
// short spontaneous line about something that just happened near them.
#include <string>

#include "program/events/event.h"
#include "program/link/snapshot.h"

namespace corvane::dialogue {

// The colour of narration subtitles (RRGGBBAA).
inline constexpr std::uint32_t kNarrationColour = 0x9FD8FFFFu;

// A sentence about something that just happened, given from outside the dialogue: feed, session log,
// subtitle or narrator voice, a "direct_narration" event, one speaker's turn (priority and key as given)
// and up to two bystanders a little later. Originator and target are keys or entity ids ("" and "player"
// for the player). Any task; returns at once.
void directNarration(const std::string& content, const std::string& originator, const std::string& target, int priority,
                     const std::string& key);

// The narrator's one line about an event; nothing on a model error or an empty answer. Waits for the
// model in the caller's task.
void narrate(const events::Event& event);

// The closest suitable witness of an event reacts aloud (claimed as speaking while it does). The work of
// a reaction turn.
void witnessReact(const events::Event& event);

// One person's spontaneous line about what just happened near them (fight: a line from a fight), with an
// action when it chose one; a shout is heard by the people around. Waits for the model.
void reactAs(const Snapshot& world, const std::string& eventText, bool fight, const Ped& ped);

}  // namespace corvane::dialogue
