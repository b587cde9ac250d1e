// Readiness after load, the pause detector, the slow test and the snapshot cadence: 250 ms while the
// game plays, 500 ms while the phone is out, 2500 ms while the game timer stands still.
#include "plugin/host/host.h"
#include "plugin/host/native_call.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {
namespace {

bool isReady = false;
std::uint64_t readySince = 0;
bool everReady = false;
std::int32_t pauses = 0;
std::int32_t lastPauseValue = 0;
bool slow = false;
std::uint64_t nextSlowTestMs = 0;
bool wasSlow = false;
std::uint64_t nextSnapshotAt = 0;
std::uint32_t frameCounter = 0;

constexpr std::uint64_t kPlayerPerson = 0x6471f11ff69d8a77ull;
constexpr std::uint64_t kExists = 0xd1f0e9882bd42914ull;
constexpr std::uint64_t kLoading = 0x6f9a64f38e2b40a7ull;
constexpr std::uint64_t kControlOn = 0x0430b50dc8065bd9ull;
constexpr std::uint64_t kGameTimer = 0x582c0998b0981713ull;
constexpr std::uint64_t kPhoneOut = 0x7d0da88ad501ad08ull;

bool gameLoaded() {
  EntityId player = Native(kPlayerPerson).run().entity();
  if (player.isZero()) return false;
  if (isNativeSwitchedOff(kExists) || !entityBool(kExists, player)) return false;
  if (usable(kLoading) && Native(kLoading).run().boolean()) return false;
  if (usable(kControlOn) && !Native(kControlOn).run().boolean()) return false;
  return true;
}

}  // namespace

void worldFrame() {
  updateReadiness();
  // FIXME: the deferred FACE retry and the first-ready signature checks run here once they exist.
  if (updatePauseAndCadence()) endFrame();
}

bool ready() { return isReady; }
std::int32_t pauseCount() { return pauses; }
bool slowMode() { return slow; }

void updateReadiness() {
  std::uint64_t now = nowMs();
  if (!gameLoaded()) {
    readySince = 0;
    isReady = false;
    return;
  }
  if (readySince == 0) readySince = now;
  isReady = now - readySince >= (everReady ? 1500u : 8000u);
  if (isReady) everReady = true;
}

bool updatePauseAndCadence() {
  if (!isReady) return true;
  std::uint64_t now = nowMs();
  if (usable(kGameTimer)) {
    std::int32_t value = Native(kGameTimer).run().int32();
    if (value == lastPauseValue) {
      if (pauses < 100) ++pauses;
    } else {
      pauses = 0;
    }
    lastPauseValue = value;
  }
  if (now >= nextSlowTestMs) {
    nextSlowTestMs = now + 200;
    EntityId player = Native(kPlayerPerson).run().entity();
    slow = !player.isZero() && Native(kPhoneOut).id(player).integer(0).run().boolean();
  }
  bool normal = pauses < 3 && !slow;
  if (!normal && !wasSlow && worldHooks().removePrompt) worldHooks().removePrompt();
  wasSlow = !normal;
  if (!normal) {
    if (now >= nextSnapshotAt) {
      nextSnapshotAt = now + (pauses < 3 ? 500 : 2500);
      buildSnapshot();
    }
    if (pauses <= 2 && frameCounter % 4 == 0 && worldHooks().muteUpkeep) worldHooks().muteUpkeep();
    ++frameCounter;
    return false;
  }
  if (now >= nextSnapshotAt) {
    nextSnapshotAt = now + 250;
    buildSnapshot();
  }
  // FIXME: speaker positions (at most every 40 ms) go out here on frames without a snapshot.
  return true;
}

void endFrame() {
  ++frameCounter;
  if (!isReady) clearPeopleList();
}

}  // namespace corvane::plugin::world
