#pragma once
// World sampling: the "snap" line, the people list and the readiness and cadence that drive it.
// Everything here runs on the game thread and keeps its state in fixed static storage.
#include <cstdint>

#include "common/link_args.h"

namespace corvane::plugin {
struct Vec3;
}  // namespace corvane::plugin

namespace corvane::plugin::world {

using link::EntityId;

inline constexpr int kPeopleListSize = 80;
inline constexpr int kManagedPeopleSlots = 160;

// The people around the player, rebuilt by every snapshot pass and read until the next one.
struct PeopleList {
  std::int32_t count = 0;
  EntityId entries[kPeopleListSize];
  std::uint8_t protectedFlag[kPeopleListSize] = {};
  std::uint32_t voice[kPeopleListSize] = {};
};
const PeopleList& peopleList();
// Empties the list (the not-ready exit of a frame).
void clearPeopleList();
// Whether a story character stood within 30 m at the last build; the partner's relationship group.
bool storySceneFlag();
std::uint32_t partnerGroup();
// The player's group hash as the last snapshot read it; 0 until known.
std::uint32_t playerGroupHash();

// What the game-control part of the plug-in owns and the sampler reads. Each entry may stay empty, and
// the sampler then behaves as if nobody were managed, followed or moved.
struct WorldHooks {
  // The 160 managed-people slots, or nullptr: the used slots come first and the first all-zero slot
  // ends them.
  const EntityId* (*managedPeople)() = nullptr;
  // True when the person holds a companion slot; guard is set to that slot's guard flag.
  bool (*companionSlot)(const EntityId& person, bool* guard) = nullptr;
  // When the plug-in last moved the person (tick ms), 0 when it never did.
  std::uint64_t (*lastMovedMs)(const EntityId& person) = nullptr;
  // Removes the interaction prompt (a frame that turns slow or paused).
  void (*removePrompt)() = nullptr;
  // The mute upkeep of slow frames (people list, muting settings and speech-stop native).
  void (*muteUpkeep)() = nullptr;
  // Sets the game-speech volume of the listed people by the mute settings (true: muting on).
  void (*applyMuteList)(bool mute) = nullptr;
};
void setWorldHooks(const WorldHooks& hooks);
const WorldHooks& worldHooks();

// The game's own HUD texts, titled messages, subtitles and blip names: internal functions of the game,
// called only where their byte signatures match the supported build (plugin/world/game_memory.h fills
// them at install). While an entry is empty NHUD only reads its words and map icons keep the game's names.
struct GameFunctions {
  // Runs the HUD signature check once per process (again when rearm is set) and reports "nhud".
  void (*checkHudSignatures)(bool rearm) = nullptr;
  void (*clearText)() = nullptr;
  void (*showText)(const char* text, float seconds) = nullptr;
  void (*addSubtitle)(const char* text, std::uint32_t milliseconds) = nullptr;
  void (*removeSubtitle)(std::uint32_t number) = nullptr;
  void (*showTitled)(const char* title, const char* body, float seconds) = nullptr;
  // True when the blip got the name.
  bool (*blipName)(std::uint32_t handle, const char* text) = nullptr;
};
void setGameFunctions(const GameFunctions& functions);
const GameFunctions& gameFunctions();

// Settings from Corvane.exe's settings commands.
// RADIUS: taken only from 5 to 150 m inclusive; anything else leaves the radius as it was.
void setPeopleRadius(float metres);
float peopleRadius();
void setThreatEvents(bool on);      // THREATEV, initially off
void setVoiceLineOfSight(bool on);  // VOICELOS, initially on
// Installs the handlers of the three settings commands with the dispatcher.
void registerSettingsCommands();

// One snapshot pass: gates, people list, one "snap" line through the link.
void buildSnapshot();
// The pass's upkeep of the people around, after the people list is rebuilt: the people calmed near the
// player, the mute list and the muted pain sounds.
void tendPeopleNearPlayer(const EntityId& player, const Vec3& position);
// The calmed-people table emptied (for tests of the static plug-in).
void resetCalmedPeople();
std::uint32_t snapshotCount();

// The world sampler's frame sections (plugin/host/frame.h): the readiness gate (10), the pause detector
// and slow test (13), the snapshot cadence with the speaking positions (14) and the empty people list of
// a frame that is not ready (17). Their state is the driver's DriverState.
void updateReadiness();
void updatePause();
void updateSnapshotCadence();
void emptyPeopleWhenNotReady();
bool ready();
std::int32_t pauseCount();
bool slowMode();
// The "spos" message: the camera, the player and every speaking person's mouth; nothing while nobody
// speaks or the pipe is closed.
void sendSpeakerPositions();

// The small classifiers of the snapshot and the person tests.
const char* movementKind(const EntityId& person, bool inVehicle);  // nullptr: none
const char* roadKind(const Vec3& position);                        // nullptr: none
void snapVehicleInfo(const EntityId& vehicle);
std::uint32_t pcHash(const EntityId& person);
bool isProtectedPerson(const EntityId& person);
// The same with the person's pcHash already read.
bool isProtectedPerson(const EntityId& person, std::uint32_t pc);
bool nativeEntityBool(std::uint64_t hash, const EntityId& entity);
bool isManagedPerson(const EntityId& person);

}  // namespace corvane::plugin::world
