#pragma once
// Registration points through which the memory area reaches areas built above it (senses, vehicles,
<<<<<<< HEAD
// actions, the guardrails of replies, voices): a part of the program,
// memoryPoints(). Each later area fills its points from its install step.
=======
// voices, persistence of characters): a part of the program, memoryPoints(). Each later area fills its
// points from its install step.
>>>>>>> wt-layer
#include <optional>
#include <string>
#include <string_view>

#include "program/base/hook.h"
#include "program/link/snapshot.h"

namespace corvane::memory {

struct MemoryPoints {
  // Whether a model name is an animal's. Filled by the senses. Absent: never an animal.
  Hook<bool(std::string_view modelName)> isAnimalModel{Fill::Senses, "MemoryPoints.isAnimalModel"};
<<<<<<< HEAD
  // A thought cleaned of stage directions and quotes. Filled by the reply guardrails. Absent: as given.
  Hook<std::string(std::string_view thought)> plainThought{Fill::Dialogue, "MemoryPoints.plainThought"};
  // The player was attacked by that person just now. Filled by the senses. Absent: nothing.
  Hook<void(const std::string& id)> noteAttackedPlayer{Fill::Dialogue, "MemoryPoints.noteAttackedPlayer"};
=======
  // May make one of two people persistent after their relation changed. Filled by persistent
  // characters. Absent: nothing.
  Hook<void(const std::string& a, const std::string& b, const Relation& relation)> considerPersistence{Fill::Npcs, "MemoryPoints.considerPersistence"};
>>>>>>> wt-layer
  // How old a person sounds, in years. Filled by the voices. Absent: 0.
  Hook<std::int64_t(std::string_view key)> ageOf{Fill::Voices, "MemoryPoints.ageOf"};
  // The car catalogue's kind and tier of a vehicle model key ("sports car", "super"). Filled by the
  // vehicles. Absent: none.
  struct CarKind {
    std::string Kind, Tier;
  };
  Hook<std::optional<CarKind>(const std::string& modelKey)> carKindOf{Fill::Vehicles, "MemoryPoints.carKindOf"};
  // The player took the car they are in off someone just now. Filled by the vehicles. Absent: false.
  Hook<bool()> playerTookCar{Fill::Vehicles, "MemoryPoints.playerTookCar"};
  // The companion follows the player in their own car. Filled by the vehicles. Absent: false.
  Hook<bool(std::string_view id)> carFollowing{Fill::Vehicles, "MemoryPoints.carFollowing"};
};
MemoryPoints& memoryPoints();

}  // namespace corvane::memory
