#pragma once
// What a fired trigger does: its content rendered for the event, the people who react, and each
// response type carried out through the subsystems that do it (speech turns, thoughts, diaries, the
// player's lines, narration, notices, events, profiles). Nothing is kept here; runs on the firing task.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/events/event.h"
#include "program/events/trigger.h"
#include "program/templates/jinja_value.h"

namespace corvane::events {

inline constexpr std::string_view kListSeparator = " | ";

// What the response did (spoken or thought text, with names), and its error.
struct TriggerOutcome {
  std::string output;
  std::optional<Error> error;
};
TriggerOutcome runTrigger(const Trigger& trigger, const Event& event);

// The 14 variables the content is rendered with.
templates::Map triggerVars(const Event& event);
// Who reacts, in order ("player" may be in it; runTrigger removes it).
std::vector<std::string> audienceActors(const Trigger& trigger, const Event& event);
// Of a non-empty list, the id nearest to the player in the current snapshot (the first without one).
std::string closestTo(const std::vector<std::string>& ids);
// An actor id that names a person: not empty, not "player", not the all-zero entity id.
bool isPersonID(std::string_view id);

// The small model calls of the responses; id "player" is the player character.
Result<std::string> generateThought(const std::string& id, const std::string& situation);
Result<std::string> generatePlayerLine(const std::string& situation);
// A diary entry of the person, remembered, added to the diary and announced; the diary task of the
// memory area writes through it too. The model's error, or an error for an entry that cleans to nothing.
Result<std::string> writeDiary(const std::string& id, const std::string& situation);

}  // namespace corvane::events
