#pragma once
// The fear, fight and police actions: fleeing, surrendering, cowering, attacking the player or someone
// else, fighting on the player's side, calming down, a fist fight, and the police letting the player off,
// making them wanted or being called. Their runs execute on runAction's task; CalmDown's late unblock and
// CallPolice's call run as owned tasks on the injected clock and hold no lock while they wait.
#include <chrono>
#include <string>
#include <string_view>

namespace corvane::actions {

// How long a FightAlongsidePlayer run keeps the next one quiet, and how long a run is remembered.
inline constexpr std::chrono::seconds kFightAlongsideQuiet{180};
inline constexpr std::chrono::seconds kCalmDownUnblock{15};
// The seconds a police call takes to go through, at least and at most.
inline constexpr int kCallPoliceMin = 6, kCallPoliceMax = 30;

// The stars RaiseWantedLevel sends: the text, untrimmed, read as a signed decimal integer (0 when it
// reads as none), written back in decimal.
std::string wantedStars(std::string_view text);
// The officer's word of a name: its last blank-separated word, or the whole name without one.
std::string officerWord(std::string_view name);
// How many people the FightAlongsidePlayer map holds now.
std::size_t fightAlongsideKept();

// Puts the eleven records into their places of the built-in actions.
void addFightActions();

}  // namespace corvane::actions
