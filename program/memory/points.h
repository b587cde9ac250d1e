#pragma once
// Registration points through which the memory area reaches areas built above it (senses, vehicles,
// actions, voices): a part of the program, memoryPoints(). Each later area fills its points from its
// install step.
#include <optional>
#include <string>
#include <string_view>

#include "program/base/hook.h"
#include "program/link/snapshot.h"

namespace corvane::memory {

struct MemoryPoints {
  // Whether a model name is an animal's. Filled by the dialogue's ambient talk. Called by the diaries task
  // and the dashboard's people route. Absent: never an animal.
  Hook<bool(std::string_view modelName)> isAnimalModel{Fill::Dialogue, "MemoryPoints.isAnimalModel"};
  // How old a person sounds, in years. Filled by the voices. Called on the dashboard's people route.
  // Absent: 0.
  Hook<std::int64_t(std::string_view key)> ageOf{Fill::Voices, "MemoryPoints.ageOf"};
  // The car catalogue's kind and tier of a vehicle model key ("sports car", "super"). Filled by the
  // vehicles. It and playerTookCar are called in a reply's task, for the note on the player's car.
  // Absent: none.
  struct CarKind {
    std::string Kind, Tier;
  };
  Hook<std::optional<CarKind>(const std::string& modelKey)> carKindOf{Fill::Vehicles, "MemoryPoints.carKindOf"};
  // The player took the car they are in off someone just now. Filled by the vehicles. Absent: false.
  Hook<bool()> playerTookCar{Fill::Vehicles, "MemoryPoints.playerTookCar"};
  // The companion follows the player in their own car. Filled by the vehicles. Called in a reply's task
  // and on the line consumer (the text box's options). Absent: false.
  Hook<bool(std::string_view id)> carFollowing{Fill::Vehicles, "MemoryPoints.carFollowing"};
};
MemoryPoints& memoryPoints();

}  // namespace corvane::memory
