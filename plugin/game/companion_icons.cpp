// Companions' icons on the game's map with their names, and the icons of the people on their way
// (VBLIP) following them. Names go through the game's own blip function where it matched, else through
// one of sixteen borrowed interaction labels, which are given back once the icon no longer needs them.
#include <cmath>
#include <cstring>

#include "plugin/game/companions.h"
#include "plugin/game/tasks.h"
#include "plugin/game/game.h"
#include "plugin/host/bindings.h"
#include "plugin/host/checked_memory.h"
#include "plugin/host/extensions.h"
#include "plugin/host/host.h"
#include "plugin/host/native_shapes.h"
#include "plugin/world/game_build.h"
#include "plugin/world/game_memory.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

constexpr std::uint64_t kMakeBlip = 0x09692ffdaab262acull;
constexpr std::uint64_t kColourBlip = 0xb8122e322d15fd34ull;
constexpr std::uint64_t kRemoveBlip = 0xb8555ab50d3c3625ull;
constexpr std::uint64_t kBlipExists = 0xbf7f4c4e327d05e8ull;
constexpr std::uint64_t kBlipLabel = 0xddbb343e2839e45eull;
constexpr std::uint32_t kLabelNamed = 1;  // named through the game's blip function, or no label free
constexpr std::uint64_t kNoticeGapMs = 3001;
constexpr float kRemakeDistance = 12.0f;

constexpr const char* kLabels[] = {"INTERACT_HUG",      "INTERACT_KISS",       "INTERACT_PAY",    "INTERACT_ASK",
                                   "INTERACT_CALL",     "INTERACT_WAVE",       "INTERACT_FLIRT",  "INTERACT_HIGHFIVE",
                                   "INTERACT_FISTBUMP", "INTERACT_CHAT",       "INTERACT_PET",    "INTERACT_CHEER",
                                   "INTERACT_TAUNT",    "INTERACT_COMPLIMENT", "INTERACT_INSULT", "INTERACT_APOLOGIZE"};

// Beside the handle and owner that COMPBLIP also clears (companionIconLook().icons).
struct IconState {
  Vec4 pos;
  std::uint32_t label;  // 0 not named yet, kLabelNamed, or the hash of the borrowed label
  std::uint8_t named;
  std::uint8_t holdSeen;
};
IconState iconStates[kCompanionSlots];

struct CompanionName {
  EntityId owner;
  char name[48];  // at most 47 bytes
};
CompanionName names[kCompanionSlots];

Vec4 visitPositions[kVisitBlipSlots];
std::uint64_t iconNoticeAt = 0;

void removeBlip(std::int32_t& handle) {
  if (handle != 0 && usable(kRemoveBlip)) callNativeShape04(kRemoveBlip, reinterpret_cast<std::uintptr_t>(&handle));
  handle = 0;
}

std::int32_t makeBlip(const Vec4& at) {
  if (!usable(kMakeBlip)) return 0;
  const CompanionIconLook& look = companionIconLook();
  auto make = [&](std::uint32_t sprite) {
    return Native(kMakeBlip).integer(static_cast<std::int32_t>(sprite)).vector(Vec3{at.x, at.y, at.z}).run().int32();
  };
  std::int32_t handle = make(look.sprite);
  if (handle == 0 && look.sprite != kDefaultBlipSprite) handle = make(kDefaultBlipSprite);
  if (handle != 0 && look.colour != 0 && usable(kColourBlip))
    callNativeShape32(kColourBlip, handle, 1, static_cast<std::int32_t>(look.colour));
  return handle;
}

bool blipMemory() { return world::memoryFeatures().blipNamesUsable; }

bool blipAlive(std::int32_t handle) {
  if (blipMemory()) return world::blipLookup(static_cast<std::uint32_t>(handle)) != 0;
  if (!usable(kBlipExists)) return true;
  return callNativeBoolArg(kBlipExists, handle);
}

// Moves the icon in the game's own record of it, which keeps its name; false when that cannot be done.
bool moveInBlipMemory(std::int32_t handle, const Vec4& to) {
  namespace blip = world::build::blip;
  if (!blipMemory()) return false;
  std::uintptr_t record = world::blipLookup(static_cast<std::uint32_t>(handle));
  if (record == 0) return false;
  std::uintptr_t block = readPointer(record + blip::kPositionBlock);
  std::uint16_t kind = 0;
  if (block == 0 || !isReadableRange(block, blip::kPositionReadable) ||
      !readValue(block + blip::kPositionKindWord, kind) || kind != blip::kPositionKind)
    return false;
  const float position[4] = {to.x, to.y, to.z, 0.0f};
  std::memcpy(reinterpret_cast<void*>(block + blip::kPositionX), position, sizeof position);
  return true;
}

// Lets go of the label a slot holds, so that another slot may take it. The label keeps the name it was
// given: the 16 interaction labels are the game's own and their texts are never written back.
void releaseLabel(IconState& state) {
  state.label = 0;
  state.named = 0;
}

void dropIcon(int i) {
  CompanionIcon& icon = companionIconLook().icons[i];
  removeBlip(icon.blip);
  icon.companion = EntityId{};
  releaseLabel(iconStates[i]);
}

void companionMapIcon(int i, const EntityId& id) {
  CompanionIcon& icon = companionIconLook().icons[i];
  IconState& state = iconStates[i];
  removeBlip(icon.blip);
  icon.companion = id;
  releaseLabel(state);
  if (!usable(kMakeBlip)) return;
  Vec4 p = positionOf(id);
  icon.blip = makeBlip(p);
  state.pos = p;
  std::uint64_t now = nowMs();
  if (iconNoticeAt != 0 && now - iconNoticeAt < kNoticeGapMs) return;
  iconNoticeAt = now;
  TextBuffer<96> text;
  text.add("Corvane: companion map icon ").add(icon.blip != 0 ? "made, id " : "NOT made, id ");
  text.addUint(static_cast<std::uint32_t>(icon.blip));
  hostLog(text.data, text.length);
}

void nameIcon(int i, const CompanionSlot& slot) {
  CompanionIcon& icon = companionIconLook().icons[i];
  IconState& state = iconStates[i];
  const CompanionName& name = names[i];
  bool ours = name.name[0] != '\0' && name.owner == slot.id;
  if (!state.named && ours && world::gameFunctions().blipName) {
    char text[96] = {};
    copyTextBounded(text, name.name, sizeof text);
    std::size_t used = std::strlen(text);
    copyTextBounded(text + used, slot.hold ? " (waiting)" : " (with you)", sizeof text - used);
    if (world::gameFunctions().blipName(static_cast<std::uint32_t>(icon.blip), text)) {
      releaseLabel(state);
      state.named = 1;
      state.label = kLabelNamed;
    }
  }
  if (state.label != 0 || !ours) return;
  std::uint64_t setLabel = textLabelNatives().setLabel;
  if (setLabel == 0) return;
  for (const char* label : kLabels) {
    std::uint32_t h = nameHash(label);
    bool taken = false;
    for (int other = 0; other < kCompanionSlots; ++other) taken = taken || (other != i && iconStates[other].label == h);
    if (taken || !usable(setLabel)) continue;
    if (!Native(setLabel).integer(static_cast<std::int32_t>(h)).address(name.name).run().boolean()) continue;
    state.label = h;
    if (usable(kBlipLabel)) Native(kBlipLabel).integer(icon.blip).integer(static_cast<std::int32_t>(h)).run();
    return;
  }
  state.label = kLabelNamed;
}

}  // namespace

void setCompanionName(const EntityId& id, const char* name) {
  for (int i = 0; i < kCompanionSlots; ++i) {
    if (companionSlots()[i].id.isZero() || !(companionSlots()[i].id == id)) continue;
    CompanionName& entry = names[i];
    char cut[sizeof entry.name];
    copyTextBounded(cut, name, sizeof cut);
    if (entry.owner == id && std::strcmp(entry.name, cut) == 0) return;
    std::memcpy(entry.name, cut, sizeof cut);
    entry.owner = id;
    // The next pass names the icon again.
    releaseLabel(iconStates[i]);
  }
}

void companionIconPass() {
  for (int i = 0; i < kCompanionSlots; ++i) {
    const CompanionSlot& slot = companionSlots()[i];
    CompanionIcon& icon = companionIconLook().icons[i];
    IconState& state = iconStates[i];
    bool exists = !slot.id.isZero() && entityExists(slot.id);
    if (icon.blip != 0 && icon.companion == slot.id) {
      bool alive = blipAlive(icon.blip);
      if (alive && state.holdSeen != slot.hold) releaseLabel(state);
      state.holdSeen = slot.hold;
      if (!exists) {
        dropIcon(i);
        continue;
      }
      if (!alive) companionMapIcon(i, slot.id);
    } else {
      state.holdSeen = slot.hold;
      if (!exists) {
        dropIcon(i);
        continue;
      }
      companionMapIcon(i, slot.id);
    }
    if (icon.blip == 0) continue;
    nameIcon(i, slot);
  }
}

void iconMovePass() {
  for (int s = 0; s < kVisitBlipSlots; ++s) {
    VisitBlipSlot& visit = visitBlipSlots()[s];
    if (visit.person.isZero() || !entityExists(visit.person) || isDead(visit.person) ||
        companionSlotById(visit.person)) {
      clearBlipSlot(s);
      continue;
    }
    Vec4 q = positionOf(visit.person);
    if (visit.blip != 0 && blipAlive(visit.blip)) {
      // Without the game's record the icon is made again once 12 m off, at the next pass.
      if (float moved = distance(q, visitPositions[s]); moved >= 1.0f) {
        if (moveInBlipMemory(visit.blip, q)) {
          visitPositions[s] = q;
        } else if (moved > kRemakeDistance) {
          clearBlipSlot(s);
          continue;
        }
      }
    } else {
      visit.blip = 0;
      visit.named = 0;
      if (!usable(kMakeBlip)) continue;
      visit.blip = makeBlip(q);
      visitPositions[s] = q;
    }
    // A live icon is named too: VBLIP with a new name clears the flag and keeps the icon.
    if (visit.blip != 0 && visit.named == 0 && visit.name[0] != '\0' && world::gameFunctions().blipName) {
      visit.named = 1;
      char text[96] = {};
      copyTextBounded(text, visit.name, sizeof text);
      std::size_t used = std::strlen(text);
      copyTextBounded(text + used, " (on the way)", sizeof text - used);
      world::gameFunctions().blipName(static_cast<std::uint32_t>(visit.blip), text);
    }
  }
  for (int i = 0; i < kCompanionSlots; ++i) {
    const CompanionSlot& slot = companionSlots()[i];
    const CompanionIcon& icon = companionIconLook().icons[i];
    if (icon.blip == 0 || slot.id.isZero() || !(icon.companion == slot.id) || !entityExists(slot.id)) continue;
    Vec4 q = positionOf(slot.id);
    float moved = distance(q, iconStates[i].pos);
    if (moved < 1.0f) continue;
    if (moveInBlipMemory(icon.blip, q)) iconStates[i].pos = q;
    else if (moved > kRemakeDistance) companionMapIcon(i, slot.id);
  }
}

void resetCompanionIcons() {
  for (IconState& state : iconStates) state = IconState{};
  for (CompanionName& name : names) name = CompanionName{};
  for (Vec4& p : visitPositions) p = Vec4{};
  iconNoticeAt = 0;
}

}  // namespace corvane::plugin::game
