#pragma once
// The game-control area's shared records and the command groups it installs: the commands that act on
// people the world sampler lists and on the game's map. Game thread only.
#include <cstdint>

#include "common/link_args.h"

namespace corvane::plugin::game {

using link::EntityId;

// The protected test (entityAliveById, plugin/game/tasks.h) under the name the dispatcher's commands use.
bool isProtectedCached(const EntityId& person);

// The moved-person table (16 entries): when the plug-in last moved or teleported each person, so that
// the snapshot marks the person for 8 s.
inline constexpr int kMovedPeople = 16;
void noteMovedPerson(const EntityId& person);
// When the person was last moved (tick ms), 0 when never.
std::uint64_t lastMovedMs(const EntityId& person);
// Section 15e: for 8 s after a move, a person's health may not drop below its health at the move.
void guardMovedPeople();

// The paired animation PAIR asks for, shared with the paired-animation work that starts and ends it.
struct PairedAnimationState {
  EntityId personA, personB;
  std::uint32_t dictionaryA, clipA, dictionaryB, clipB;  // animation hashes
  float forward, side;                                   // metres
  float heading;                                         // degrees
  bool loop;
  std::int32_t duration;        // ms
  std::uint64_t startDeadline;  // tick ms
  std::uint64_t endTime;        // tick ms, set when the animation starts
  bool pending;
  bool running;
  char request[24];  // at most 23 bytes
};
PairedAnimationState& pairedAnimation();
// Sends {"t":"paired","req":...,"ok":...,"why":...} with the state's request id.
void replyPaired(bool ok, const char* why);

// The map icons of BLIP and VBLIP and the look of companion icons.
inline constexpr int kMapBlipSlots = 16;
inline constexpr int kVisitBlipSlots = 4;
inline constexpr int kCompanionIcons = 8;
inline constexpr std::uint32_t kDefaultBlipSprite = 0x9a7fb0bfu;

struct VisitBlipSlot {
  EntityId person;
  char name[64];      // at most 63 bytes
  std::int32_t blip;  // 0: none
  std::uint8_t named;
};
struct CompanionIcon {
  std::int32_t blip;  // 0: none
  EntityId companion;
};
struct CompanionIconLook {
  std::uint32_t sprite = 0xe4229e31u;  // until the first COMPBLIP
  std::uint32_t colour = 0xfaab68a9u;
  CompanionIcon icons[kCompanionIcons];
};
const std::int32_t* mapBlipSlots();
VisitBlipSlot* visitBlipSlots();
CompanionIconLook& companionIconLook();
// Removes a visit slot's blip (unless the removal native is switched off) and clears its handle and
// named flag.
void clearBlipSlot(int slot);

// SPEAK, BARK, SAMPLE and MUTE, and the per-frame talking upkeep.
void registerSpeechCommands();
// NHUD, PROMPT, PROMPT2, ACT, PAIR and INTOVEH.
void registerPeopleCommands();
// BLIP, VBLIP, COMPBLIP, COMPNAME and PKG.
void registerMapIconCommands();
// SPAWN and SPAWNVEH.
void registerSpawnCommands();

}  // namespace corvane::plugin::game
