#pragma once
// The companionship actions: following the player on foot or as a bodyguard, quitting, waiting at a spot
// and coming along again, getting into the player's car, stepping out of it for a while, and following
// the player's car in a car of one's own. Their runs execute on runAction's task; the waits they start
// (the late leaving of StopFollowing, the event of WaitHere) run in tasks of their own on the injected
// clock and hold no lock.
#include <chrono>
#include <string_view>

namespace corvane::actions {

// How long StopFollowing waits before the person leaves by car.
inline constexpr std::chrono::seconds kLeaveAfterStop{6};

// The minutes StepOutOfCar stands outside for its "minutes" parameter: the decimal integer at its start
// once trimmed, 5 when missing, unreadable or outside 1 to 10.
int stepOutMinutes(std::string_view parameter);

// Puts the eight records into their places of the built-in actions.
void addCompanionshipActions();

}  // namespace corvane::actions
