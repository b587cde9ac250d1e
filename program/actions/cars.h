#pragma once
// The car, seat and place actions: changing seat, taking the wheel, getting out, putting a place on the
// player's map, driving the player there, going to one's own car, taking or hijacking the nearest car,
// and going, driving or leaving in one's own car for a named place. Their runs execute on runAction's
// task; the own-car trips, the DriveUsThere wait and the carjacking event run in tasks of their own on the
// injected clock and hold no lock while they wait.
#include <chrono>

namespace corvane::actions {

// How long the player must have spoken to the person for ChangeDestination.
inline constexpr std::chrono::seconds kAskedRecently{180};
// The DriveUsThere wait: the speed at which the car counts as stopped, the step and the number of looks.
inline constexpr double kStoppedSpeed = 4;
inline constexpr std::chrono::milliseconds kDriveUsStep{500};
inline constexpr int kDriveUsLooks = 60;
inline constexpr int kMostRiders = 3;

// Puts the eleven records into their places of the built-in actions.
void addCarActions();

}  // namespace corvane::actions
