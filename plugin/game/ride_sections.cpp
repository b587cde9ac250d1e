// Three small sections of the frame: the passenger's radio (the game lets only the driver change the
// station), the weapon mirror (companions on foot draw their best weapon when the player draws a gun and
// holster when the player puts it away) and the list of the game's running scripts, once a second.
#include "plugin/game/records.h"
#include "plugin/game/rides.h"
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/link.h"
#include "plugin/host/native_call.h"
#include "plugin/host/settings.h"

namespace corvane::plugin::game {
namespace {

constexpr std::uint64_t kControlPressed = 0xe224b6d0a7fbe8efull;
constexpr std::uint64_t kSeatOccupant = 0x8f49ac9944bf22ddull;
constexpr std::uint64_t kStationCount = 0xaf1fe2180e9df134ull;
constexpr std::uint64_t kStationIndex = 0x3f95236c1750883bull;
constexpr std::uint64_t kNextStation = 0x71d163da92244226ull;
constexpr std::uint64_t kBestWeapon = 0x7477751d7b7c1671ull;
constexpr std::uint64_t kWeaponInHand = 0xab6883f352096d4dull;
constexpr std::uint64_t kScriptsReset = 0x232797b2c6c7d147ull;
constexpr std::uint64_t kScriptsNext = 0x817c8283c31c04e9ull;
constexpr std::uint64_t kScriptNameHash = 0xca4d7c2f8db34762ull;
constexpr std::int32_t kNextStationControl = 95;
constexpr std::int32_t kRadioWheelControl = 85;
constexpr int kMostScripts = 400;

std::uint8_t lastPlayerArmed = 0;

bool controlDown(std::int32_t control) { return Native(kControlPressed).integer(0).integer(control).run().boolean(); }

void sendRadioMenu() {
  std::int32_t count = usable(kStationCount) ? Native(kStationCount).run().int32() : 0;
  std::int32_t index = usable(kStationIndex) ? Native(kStationIndex).run().int32() : -1;
  lineBegin(link::MessageType::RadioMenu);
  lineAppendIntField("n", count);
  lineAppendIntField("i", index);
  lineAppendChar('}');
  lineSend();
}

bool passengerOfAnotherDriver() {
  EntityId player = playerPerson();
  if (player.isZero() || !isInVehicle(player)) return false;
  EntityId vehicle = vehicleOf(player, 0);
  if (vehicle.isZero() || !entityExists(vehicle)) return false;
  return Native(kSeatOccupant).id(vehicle).integer(-1).run().entity() != player;
}

void holdWeapon(const EntityId& person, std::uint32_t weapon) { setWeaponInHand(person, weapon); }

}  // namespace

// The radio keeps no state: a control that reads true acts in every frame it does.
void radioMenuStep() {
  if (!usable(kControlPressed) || !usable(kSeatOccupant)) return;
  if (!passengerOfAnotherDriver()) return;
  if (controlDown(kNextStationControl)) Native(kNextStation).run();
  if (controlDown(kRadioWheelControl)) sendRadioMenu();
}

void weaponMirrorStep() {
  EntityId player = playerPerson();
  if (player.isZero() || isDead(player)) return;
  std::uint8_t armed = isArmed(player, 4) != 0 ? 1 : 0;
  if (armed == lastPlayerArmed) return;
  lastPlayerArmed = armed;
  if (!pluginSettings().formation.companionsDrawGuns || !usable(kWeaponInHand)) return;
  const std::uint32_t unarmed = nameHash("weapon_unarmed");
  const CompanionSlot* slots = companionSlots();
  for (int i = 0; i < kCompanionSlots; ++i) {
    const EntityId c = slots[i].id;
    if (c.isZero() || !entityExists(c) || isDead(c) || isInVehicle(c)) continue;
    if (armed) {
      auto best = Native(kBestWeapon).id(c).integer(0).integer(0).run().uint32();
      if (best != 0 && best != unarmed) holdWeapon(c, best);
    } else if (!isFighting(c, EntityId{})) {
      holdWeapon(c, unarmed);
    }
  }
}

void scriptsListStep() {
  if (!usable(kScriptsReset) || !usable(kScriptsNext) || !usable(kScriptNameHash)) return;
  lineBegin(link::MessageType::Scripts);
  lineAppendKey("h");
  lineAppendChar('[');
  Native(kScriptsReset).run();
  for (int i = 0; i < kMostScripts; ++i) {
    auto id = Native(kScriptsNext).run().uint32();
    if (id == 0) break;
    if (i) lineAppendChar(',');
    lineAppendUint(Native(kScriptNameHash).integer(static_cast<std::int32_t>(id)).run().uint32());
  }
  lineAppendRaw("]}");
  if (linkOpen()) lineSend();
}

}  // namespace corvane::plugin::game
