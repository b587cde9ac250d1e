/*
 * Carries out small jobs that fall due in later frames: weapon steps, holstering, a weapon setting
 * and holding a person just placed. Other code fills the record from deferredWeaponSteps() or
 * calls holdPlacement(), and the registered sections compare the deadlines with the frame's start.
 * A weapon job clears its deadline before acting, so it runs at most once, while the hold repeats
 * until its time is over.
 */
#include "plugin/game/frame_work.h"

#include "plugin/game/game.h"
#include "plugin/host/bindings.h"
#include "plugin/host/extensions.h"
#include "plugin/host/frame.h"

namespace corvane::plugin::game {
namespace {

constexpr std::uint64_t kWeaponStep = 0x1acceb7bc3d619f5ull;
constexpr std::uint64_t kWeaponSetting = 0xff803f19df75e777ull;
constexpr std::uint32_t kUnarmed = 0xa2719263u;  // the name hash of weapon_unarmed

DeferredWeaponSteps weapons;
EntityId placed;
std::uint64_t placedUntil = 0;

bool due(std::uint64_t at) { return at != 0 && driverState().frameStart >= at; }
bool standing(const EntityId& person) { return entityExists(person) && !isDead(person); }

void weaponStep() {
  if (!due(weapons.stepAt)) return;
  EntityId person = weapons.stepPerson;
  weapons.stepPerson = EntityId{};
  weapons.stepAt = 0;
  if (standing(person)) Native(kWeaponStep).id(person).integer(0).integer(0).run();
}

void holsters() {
  for (auto& holster : weapons.holsters) {
    if (!due(holster.at)) continue;
    EntityId person = holster.person;
    holster = {};
    // Someone fighting when the time comes keeps the weapon; the entry is already cleared, so
    // there is no later try.
    if (standing(person) && !isFighting(person, EntityId{})) setWeaponInHand(person, kUnarmed);
  }
}

void weaponSetting() {
  if (!due(weapons.settingAt)) return;
  weapons.settingAt = 0;
  // Existence is enough here, so a dead person still gets the setting.
  if (entityExists(weapons.settingPerson))
    Native(kWeaponSetting).id(weapons.settingPerson).integer(weapons.setting).run();
}

void placementHold() {
  if (placed.isZero() || driverState().frameStart >= placedUntil || !entityExists(placed)) return;
  setPresence(placed, 1);
  settlePerson(placed);
}

}  // namespace

DeferredWeaponSteps& deferredWeaponSteps() { return weapons; }

// There is one record, so a new placement ends the hold on the person before.
void holdPlacement(const EntityId& person, std::uint64_t until) {
  placed = person;
  placedUntil = until;
}

void registerGameFrameWork() {
  registerFrameWork(FrameSection::WeaponStep, weaponStep);
  registerFrameWork(FrameSection::Holsters, holsters);
  registerFrameWork(FrameSection::WeaponSetting, weaponSetting);
  registerFrameWork(FrameSection::MovedPersonGuard, guardMovedPeople);
  registerFrameWork(FrameSection::PlacementHold, placementHold);
}

}  // namespace corvane::plugin::game
