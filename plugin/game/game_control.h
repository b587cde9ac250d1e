#pragma once
// The routines of game control that the command handlers hand their work to: named actions, prompts over
// people, the spawn queue, voice sampling, behaviour packages, companion names and paired animations.
// Each entry is filled by the part of game control that owns the routine, from its install step, and
// names that part below. While an entry is empty the command reads its words and does nothing more,
// except where Corvane.exe waits for an answer: SPAWN, SPAWNVEH and PAIR are then refused at once with
// their reason. Game thread only.
#include <cstdint>

#include "common/link_args.h"
#include "plugin/host/native_call.h"

namespace corvane::plugin::game {

using link::EntityId;

inline constexpr int kSpawnRequestIdBytes = 39;

struct SpawnRequest {
  const char* requestId;  // Corvane.exe's text; the queue keeps at most 39 bytes
  bool vehicle;           // false: a person
  std::uint64_t modelKey;
  Vec3 at;
  float heading;  // degrees
  bool hasLook;   // people only
  std::uint8_t look[12];
};

struct GameControl {
  // Runs one named action on the person (or the player) and sends its own reports.
  void (*runActCommand)(const char* verb, const EntityId& person, const EntityId& target,
                        const char* argument) = nullptr;
  // Shows or updates the game's main or second interaction prompt over the person (the game UI).
  void (*showPrompt)(const EntityId& person, const char* text) = nullptr;
  void (*showPrompt2)(const EntityId& person, const char* text) = nullptr;
  // Takes a spawn request into one of its six slots and answers it on the link by itself, at once when
  // every slot is busy (spawning and driving).
  void (*queueSpawn)(const SpawnRequest& request) = nullptr;
  // Makes the person say a game line for voice sampling and keeps the person busy for 6 s (game voices).
  void (*playSpeechSample)(const EntityId& person, const char* line) = nullptr;
  // True while a voice sample keeps the person busy.
  bool (*isParkedIdBusy)(const EntityId& person) = nullptr;
  // True while the action handler handles the person's stepping out (the companions).
  bool (*inStepOutRecord)(const EntityId& person) = nullptr;
  // Starts a behaviour package (talk, hold or follow) toward the target; ends the person's package.
  void (*startBehaviourPackage)(const EntityId& person, const char* kind, const EntityId& target, bool run) = nullptr;
  void (*clearBehaviourPackage)(const EntityId& person) = nullptr;
  // Names a companion's map icon (the companions).
  void (*setCompanionName)(const EntityId& companion, const char* name) = nullptr;
  // Stops the running paired animation on both partners (game voices and faces, as the next two).
  void (*endPairedAnimation)() = nullptr;
  // True once the paired-animation work runs every frame and answers the pairs PAIR leaves pending.
  bool pairedAnimationWork = false;
  // When the typing capture last ended, 0 before it first did (the game UI's prompt section notes it).
  std::uint64_t (*typingEndedAt)() = nullptr;
};

void setGameControl(const GameControl& control);
const GameControl& gameControl();

}  // namespace corvane::plugin::game
