// The world sampler's sections of the frame: the readiness gate after load (section 10), the pause
// detector and the slow test (13), the snapshot cadence (14: 250 ms while the game plays, 500 ms while
// the slow flag holds, 2500 ms while the game timer stands still, else the speaking positions every
// 40 ms) and the empty people list of a frame that is not ready (17).
#include "plugin/host/frame.h"
#include "plugin/host/host.h"
#include "plugin/host/native_call.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {
namespace {

constexpr std::uint64_t kPlayerPerson = 0x6471f11ff69d8a77ull;
constexpr std::uint64_t kExists = 0xd1f0e9882bd42914ull;
constexpr std::uint64_t kLoading = 0x6f9a64f38e2b40a7ull;
constexpr std::uint64_t kControlOn = 0x0430b50dc8065bd9ull;
constexpr std::uint64_t kGameTimer = 0x582c0998b0981713ull;
constexpr std::uint64_t kSlowFlag = 0x7d0da88ad501ad08ull;

constexpr std::uint64_t kFirstReadyMs = 8000;
constexpr std::uint64_t kReadyAgainMs = 1500;

bool gameLoaded() {
  EntityId player = Native(kPlayerPerson).run().entity();
  if (player.isZero()) return false;
  if (isNativeSwitchedOff(kExists) || !entityBool(kExists, player)) return false;
  if (usable(kLoading) && Native(kLoading).run().boolean()) return false;
  if (usable(kControlOn) && !Native(kControlOn).run().boolean()) return false;
  return true;
}

}  // namespace

bool ready() { return driverState().gameReady; }
std::int32_t pauseCount() { return driverState().pauseCount; }
bool slowMode() { return driverState().slowMode; }

void updateReadiness() {
  DriverState& d = driverState();
  std::uint64_t now = d.frameStart;
  if (!gameLoaded()) {
    d.readySince = 0;
    d.gameReady = false;
    return;
  }
  if (d.readySince == 0) d.readySince = now;
  d.gameReady = now - d.readySince >= (d.readyOnce ? kReadyAgainMs : kFirstReadyMs);
  if (d.gameReady) d.readyOnce = true;
  // The deferred FACE retry of game control runs right after this, in the same section.
}

void updatePause() {
  DriverState& d = driverState();
  // A switched-off game timer leaves the count as it is: read as 0 in every frame, it would hold the
  // plug-in in slow mode for the rest of the run.
  if (usable(kGameTimer)) {
    std::int32_t value = Native(kGameTimer).run().int32();
    if (value == d.lastGameTimer) {
      if (d.pauseCount <= 99) ++d.pauseCount;
    } else {
      d.pauseCount = 0;
    }
    d.lastGameTimer = value;
  }
  if (d.frameStart >= d.nextSlowCheckAt) {
    d.nextSlowCheckAt = d.frameStart + 200;
    EntityId player = Native(kPlayerPerson).run().entity();
    d.slowFlag = !player.isZero() && Native(kSlowFlag).id(player).integer(0).run().boolean();
  }
  bool normal = d.pauseCount < 3 && !d.slowFlag;
  if (!normal && !d.slowMode && worldHooks().removePrompt) worldHooks().removePrompt();
  d.slowMode = !normal;
}

void updateSnapshotCadence() {
  DriverState& d = driverState();
  std::uint64_t now = d.frameStart;
  if (d.slowMode) {
    if (now >= d.nextSnapshotAt) {
      d.nextSnapshotAt = now + (d.pauseCount < 3 ? 500 : 2500);
      buildSnapshot();
    }
    if (d.pauseCount <= 2 && d.frameCount % 4 == 0 && worldHooks().muteUpkeep) worldHooks().muteUpkeep();
    return;  // the driver ends the frame
  }
  if (now >= d.nextSnapshotAt) {
    d.nextSnapshotAt = now + 250;
    std::uint64_t started = nowMs();
    buildSnapshot();
    d.snapshotMs = nowMs() - started;
    return;
  }
  if (now >= d.nextPositionsAt) {
    d.nextPositionsAt = now + 40;
    sendSpeakerPositions();
  }
}

void emptyPeopleWhenNotReady() {
  if (!driverState().gameReady) clearPeopleList();
}

}  // namespace corvane::plugin::world
