#pragma once
// Roles of the people around the player: posture in words, what they are doing now, guard or at work,
// the chattiness factor (cached per person for 3 s), the chattiness around the player and place mood.
#include <string>

#include "program/link/snapshot.h"

namespace corvane::persona {

struct Role {
  SteadyTime At{};
  double Chattiness = 1;
  bool Work = false;
  bool Guard = false;
};

std::string postureOf(const Ped& ped);
std::string selfNow(const Ped& ped);
std::string pedModelName(const Ped& ped);
bool isGuardRaw(const Ped& ped);
bool atWorkRaw(const Ped& ped);
double chattinessRaw(bool work, bool guard, const Ped& ped);
Role roleOf(const Ped& ped);
double chattiness(const Ped& ped);
double placeChatterAround(const Snapshot& world);
std::string placeMood(const Ped& ped);
// Empties the role cache (tests).
void clearRoles();

}  // namespace corvane::persona
