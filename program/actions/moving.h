#pragma once
// The moving, sitting and activity actions: waiting, walking away, coming over, stopping an emote,
// sitting down, finding a seat, standing up to face the player, playing an activity, using one of the
// things to do around and going over to see someone. Their runs execute on runAction's task; the emote
// of PerformActivity plays in a task of its own.
#include <chrono>
#include <string_view>

namespace corvane::actions {

// The seconds PerformActivity asks for: the trimmed text read as a decimal integer (0 when unreadable),
// 15 below 5, 60 above 60.
int activitySeconds(std::string_view text);

// Puts the ten records into their places of the built-in actions.
void addMovingActions();

}  // namespace corvane::actions
