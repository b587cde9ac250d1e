#pragma once
// The per-frame driver: runFrame runs every piece of per-frame work of the plug-in as a section, in one
// fixed order, each behind its gate. The sections are keyed by FrameSection; each area adds its work to
// its sections from its install step (registerFrameWork, plugin/host/extensions.h), and the sections
// that later parts of the plug-in fill name their filler. The frame-wide state that several sections
// read is DriverState. A frame ends early in slow mode (after the snapshot cadence) and when the game is
// not ready (at the frame count). While the pipe is closed the frame goes on at the frame count, so that
// companions are tended while Corvane.exe is away. All state is static. Game thread only.
#include <cstdint>

#include "plugin/host/points.h"

namespace corvane::plugin {

// In frame order. Sections 2 to 7 (the start notice, the frame start, the link) and 25 (the slow-frame
// report) are the driver's own.
enum class FrameSection : std::uint8_t {
  Jobs,              // 1: spawn and give jobs, vehicle looks, police parts, the wheel struggle
  PipeClosed,        // 8: the key ring and the connecting notices while the pipe is closed
  KeyForwarding,     // 9: key and typed-character reports
  Readiness,         // 10: the readiness gate
  SignatureChecks,   // 11a
  ModBus,            // 11b: every 1000 ms
  SyntheticKeys,     // 11c: VKEY presses whose time is up
  PairedAnimation,   // 11d
  LipSync,           // 11e: the work tests its own slots
  WeaponStep,        // 12a: the single deferred weapon step
  Holsters,          // 12b
  WeaponSetting,     // 12c
  Pause,             // 13: pause count, slow flag, slow mode
  SnapshotCadence,   // 14: the snapshot or the speaking positions; slow mode ends the frame after it
  HopIn,             // 15a
  SettleSpawned,     // 15b
  RadioMenu,         // 15c
  VoicePositions,    // 15d: the in-game voice playback slots follow their people
  MovedPersonGuard,  // 15e
  WeaponMirror,      // 15f: every 300 ms
  ScriptsList,       // 15g: every 1000 ms
  PlacementHold,     // 15h: every 16th frame
  HeadAnchors,       // 16
  FrameCount,        // 17: the end of typing capture; the people list emptied when not ready
  SpeechAndPrompts,  // 18: game speech, prompts and prompt keys
  FightGuard,        // 19: while the player's person is set
  CompanionUpkeep,   // 20: every 2000 ms
  FollowUpkeep,      // 21: every 400 ms
  CompanionIcons,    // 22: every 250 ms
  KeptPeople,        // 23a: every 3000 ms
  StaysInside,       // 23b
  Packages,          // 23c: behaviour package upkeep
  CarFollow,         // 23d: pending car entry and car-follow jobs
  GameSpeech,        // 24: game speech of muted and speaking people
  Count
};
inline constexpr int kFrameSectionCount = static_cast<int>(FrameSection::Count);
inline constexpr int kFrameWorkPerSection = 8;

enum class Gate : std::uint8_t {
  Always,
  ReadyOnce,  // once the game was ready the first time
  Ready,      // the game is ready in this frame
  PipeOpen,
  PipeClosed,
  PlayerSet,  // the player's person is not the zero id
  Periodic,   // ready, and the frame start is at or past the section's deadline
  Sixteenth,  // ready, and the frame count is a multiple of 16
};

// The frame-wide state (zero at load). Times are plug-in milliseconds; a time of 0 is unset.
struct DriverState {
  bool readyOnce;
  bool gameReady;
  std::uint64_t readySince;
  bool loadedNoticeShown;
  std::uint64_t loadedAt;
  std::int32_t pauseCount;  // 0 to 100
  std::int32_t lastGameTimer;
  bool slowFlag;
  std::uint64_t nextSlowCheckAt;
  bool slowMode;
  std::uint32_t frameCount;
  std::uint64_t nextSnapshotAt;
  std::uint64_t nextPositionsAt;
  std::uint64_t nextModBusAt;
  std::uint64_t nextUpkeepAt;
  std::uint64_t nextFollowAt;
  std::uint64_t nextIconsAt;
  std::uint64_t nextWeaponMirrorAt;
  std::uint64_t nextScriptsAt;
  std::uint64_t nextAnchorsAt;
  std::uint64_t nextKeptPeopleAt;
  std::uint64_t lastSlowFrameLogAt;
  std::int32_t peopleCount;  // the people list's count, kept by the world sampler
  // This frame's values.
  std::uint64_t frameStart;
  std::uint64_t linkDone;
  std::uint64_t snapshotMs;  // how long this frame's snapshot took; 0 without one
  // The sections whose gate opened in the last frame, one bit per FrameSection. A section without work
  // is passed by before a gate that would ask the game.
  std::uint64_t sectionsRun;
};
static_assert(kFrameSectionCount <= 64, "sectionsRun holds one bit per section");

DriverState& driverState();

// A section's row: its number in the frame order, its gate and period and, for the sections that later
// parts fill, their filler.
struct FrameSectionRow {
  FrameSection section;
  const char* number;
  const char* point;  // its name in the list of waiting points
  Gate gate;
  std::uint32_t periodMs;
  std::uint64_t DriverState::*deadline;
  bool waits;  // a later part fills it
  Filler filler;
};
const FrameSectionRow& frameSectionRow(FrameSection section);

// The one frame of the plug-in; called by the frame callback once per tick.
void runFrame();

}  // namespace corvane::plugin
