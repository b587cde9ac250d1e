#pragma once
// A person's own car: going to it (useOwnCar), leaving in it for a place with up to three riders
// (leaveInOwnCar), and what happens when the plug-in reports a companion gone (onCompanionLost). The two
// trips run in tasks of their own on the injected clock, read only the newest snapshot and hold no lock
// while they wait; many trips may run at once, one per person (the on-the-way set).
#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/gamedata/data.h"
#include "program/npcs/npc.h"

namespace corvane::actions {

using namespace std::chrono_literals;

inline constexpr auto kUseOwnCarRelease = 90s;
inline constexpr auto kLeaveInOwnCarRelease = 120s;
inline constexpr auto kOwnCarAskAgain = 1500ms;
inline constexpr auto kBoardingPoll = 1s;
inline constexpr auto kBoardingLongest = 50s;
inline constexpr auto kBoardingGiveUp = 35s;
inline constexpr auto kRidersWaited = 15s;
inline constexpr auto kDriveFirstLook = 5s;
inline constexpr auto kDrivePoll = 2s;
inline constexpr auto kDriveLongest = 12min;
inline constexpr auto kRidersOutPause = 3s;

// The words a person says for a reason that there is no car.
std::string ownCarExcuse(std::string_view reason);

// The person goes to their own car, or tells the player why not. The UseOwnCar action's task.
void useOwnCar(const npcs::NPC& person);

// The person drives off to the place in their own car with the riders (entity ids), or walks there with
// them; height is the place's, or the player's when the place has none. Takes up to several minutes and
// takes the person's on-the-way mark off on every way out. The LeaveInOwnCar action's task.
void leaveInOwnCar(const std::vector<std::string>& riders, double height, const npcs::NPC& person, const Place& place,
                   std::stop_token stop = {});

// The plug-in reports that a companion (entity id) is gone. The pipe handler's task.
void onCompanionLost(const std::string& id);

}  // namespace corvane::actions
