#pragma once
// Game control's small sections of the frame: the deferred weapon steps that ACT verbs queue (12a to
// 12c), the health guard of people the plug-in moved (15e) and the placement hold of a person just
// placed (15h). Game thread only.
#include <cstdint>

#include "common/link_args.h"

namespace corvane::plugin::game {

using link::EntityId;

inline constexpr int kHolsterEntries = 4;

// What the weapon verbs leave for later frames; deadlines are plug-in milliseconds (0: none).
struct DeferredWeaponSteps {
  EntityId stepPerson;  // the single step, 700 ms after its verb
  std::uint64_t stepAt;
  struct Holster {
    EntityId person;
    std::uint64_t at;
  } holsters[kHolsterEntries];
  EntityId settingPerson;  // the weapon setting, 800 ms after its verb
  std::int32_t setting;
  std::uint64_t settingAt;
};
DeferredWeaponSteps& deferredWeaponSteps();

// The person just placed is held in place by the settle steps every 16th frame until the deadline.
void holdPlacement(const EntityId& person, std::uint64_t until);

// Registers the sections above with the frame.
void registerGameFrameWork();

}  // namespace corvane::plugin::game
