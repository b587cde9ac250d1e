// Icons on the game's map: BLIP marks a place, VBLIP a person on the way to visit, COMPBLIP sets how
// companions' icons look; COMPNAME and PKG hand a companion's name and a behaviour package to game
// control. None replies or logs.
#include <cstring>

#include "plugin/game/game.h"
#include "plugin/game/game_control.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/host.h"
#include "plugin/host/native_shapes.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

constexpr std::uint64_t kRemoveBlip = 0xb8555ab50d3c3625ull;
constexpr std::uint64_t kMakeBlip = 0x09692ffdaab262acull;
constexpr std::uint64_t kColourBlip = 0xb8122e322d15fd34ull;

std::int32_t mapBlips[kMapBlipSlots];
VisitBlipSlot visits[kVisitBlipSlots];
CompanionIconLook companionLook;

// The native takes the address of the handle.
void removeBlip(std::int32_t& blip) {
  if (usable(kRemoveBlip)) callNativeShape04(kRemoveBlip, reinterpret_cast<std::uintptr_t>(&blip));
}

std::int32_t makeBlip(std::uint32_t sprite, const link::Vector4& at) {
  Vec3 point{at.x, at.y, at.z};
  return Native(kMakeBlip).integer(static_cast<std::int32_t>(sprite)).vector(point).run().int32();
}

// The 8 characters after a comma read as hexadecimal digits (the text may end them early).
std::uint32_t hexAfter(const char* comma) { return static_cast<std::uint32_t>(link::parseHexArg(comma + 1, 8)); }

// The place's third comma (after x, y and z), or nullptr.
const char* thirdComma(const char* place) {
  const char* comma = std::strchr(place, ',');
  for (int i = 1; i < 3 && comma; ++i) comma = std::strchr(comma + 1, ',');
  return comma;
}

void blipCommand(CommandArgs& args) {
  std::int64_t slot = link::parseIntArg(args.next());
  const char* place = args.next();
  const char* name = args.next();
  if (slot < 0 || slot >= kMapBlipSlots) return;
  std::int32_t& blip = mapBlips[slot];
  if (blip != 0) {
    removeBlip(blip);
    blip = 0;
  }
  if (place[0] == '\0' || link::startsWith(place, "off") || !usable(kMakeBlip)) return;

  link::Vector4 at = link::parseFloatList(place);
  const char* third = thirdComma(place);
  std::uint32_t sprite = kDefaultBlipSprite;
  std::uint32_t colour = 0;
  if (third) {
    sprite = third[1] == '\0' ? 0 : hexAfter(third);
    if (const char* next = std::strchr(third + 1, ',')) colour = hexAfter(next);
  }

  blip = makeBlip(sprite, at);
  if (blip == 0 && sprite != kDefaultBlipSprite) blip = makeBlip(kDefaultBlipSprite, at);
  if (blip == 0) return;
  if (colour != 0 && usable(kColourBlip)) callNativeShape32(kColourBlip, blip, 1, static_cast<std::int32_t>(colour));
  if (name[0] != '\0' && world::gameFunctions().blipName)
    world::gameFunctions().blipName(static_cast<std::uint32_t>(blip), name);
}

void visitBlipCommand(CommandArgs& args) {
  std::int64_t slot = link::parseIntArg(args.next());
  const char* who = args.next();
  const char* name = args.next();
  if (slot < 0 || slot >= kVisitBlipSlots) return;
  VisitBlipSlot& visit = visits[slot];
  if (link::startsWith(who, "off")) {
    clearBlipSlot(static_cast<int>(slot));
    visit.person = EntityId{};
    visit.name[0] = '\0';
    return;
  }
  EntityId person = link::parseEntityId(who);
  if (!(person == visit.person)) {
    clearBlipSlot(static_cast<int>(slot));
    visit.person = person;
  }
  if (name[0] == '\0') {
    if (visit.name[0] == '\0') return;
    visit.name[0] = '\0';
    visit.named = 0;
    return;
  }
  // Compared as it would be stored, so that a long name sent again does not rename the icon every time.
  char cut[sizeof visit.name];
  copyTextBounded(cut, name, sizeof cut);
  if (std::strcmp(cut, visit.name) == 0) return;
  std::memcpy(visit.name, cut, sizeof cut);
  visit.named = 0;
}

void companionBlipCommand(CommandArgs& args) {
  auto sprite = static_cast<std::uint32_t>(link::parseHexArg(args.next(), 8));
  auto colour = static_cast<std::uint32_t>(link::parseHexArg(args.next(), 8));
  companionLook.sprite = sprite != 0 ? sprite : kDefaultBlipSprite;
  companionLook.colour = colour;
  // The icons are made again with the new look by the companion upkeep.
  for (CompanionIcon& icon : companionLook.icons) {
    if (icon.blip == 0) continue;
    removeBlip(icon.blip);
    icon.blip = 0;
    icon.companion = EntityId{};
  }
}

void companionNameCommand(CommandArgs& args) {
  EntityId companion = link::parseEntityId(args.next());
  const char* name = args.rest();
  if (gameControl().setCompanionName) gameControl().setCompanionName(companion, name);
}

void packageCommand(CommandArgs& args) {
  EntityId person = link::parseEntityId(args.next());
  const char* kind = args.next();
  EntityId target = link::parseEntityId(args.next());
  const char* run = args.next();
  if (link::startsWith(kind, "clear")) {
    if (gameControl().clearBehaviourPackage) gameControl().clearBehaviourPackage(person);
    return;
  }
  // Only the three kinds start a package; any other word is not one.
  bool known = link::startsWith(kind, "talk") || link::startsWith(kind, "hold") || link::startsWith(kind, "follow");
  if (known && gameControl().startBehaviourPackage)
    gameControl().startBehaviourPackage(person, kind, target, link::startsWith(run, "run"));
}

}  // namespace

const std::int32_t* mapBlipSlots() { return mapBlips; }
VisitBlipSlot* visitBlipSlots() { return visits; }
CompanionIconLook& companionIconLook() { return companionLook; }

void clearBlipSlot(int slot) {
  if (slot < 0 || slot >= kVisitBlipSlots) return;
  VisitBlipSlot& visit = visits[slot];
  if (visit.blip != 0) removeBlip(visit.blip);
  visit.blip = 0;
  visit.named = 0;
}

void registerMapIconCommands() {
  registerCommand(CommandWord::Blip, blipCommand);
  registerCommand(CommandWord::VBlip, visitBlipCommand);
  registerCommand(CommandWord::CompBlip, companionBlipCommand);
  registerCommand(CommandWord::CompName, companionNameCommand);
  registerCommand(CommandWord::Pkg, packageCommand);
}

}  // namespace corvane::plugin::game
