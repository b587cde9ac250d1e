// Spawning, driving and weapons in the frame and in game control: the spawn and give jobs at the frame's
// start, the settle slots, the car-follow pass, the verbs and the spawn queue.
#include "plugin/game/act.h"
#include "plugin/game/driving.h"
#include "plugin/game/game_control.h"
#include "plugin/host/extensions.h"
#include "plugin/host/frame.h"

namespace corvane::plugin::game {

void installDriving() {
  registerVehicleVerbs();
  registerWeaponVerbs();
  registerTrafficTakeover();
  setCarFollowReset(resetDriveAfter);
  setCarEntryCancel(cancelCarEntry);
  // In this order: the spawn jobs, the give jobs, then what VeviVari's callback left.
  registerFrameWork(FrameSection::Jobs, spawnJobsStep);
  registerFrameWork(FrameSection::Jobs, giveJobsStep);
  registerFrameWork(FrameSection::Jobs, spawnResultsStep);
  registerFrameWork(FrameSection::SettleSpawned, settleSpawnedPass);
  registerFrameWork(FrameSection::CarFollow, carFollowPass);
  GameControl control = gameControl();
  control.queueSpawn = queueSpawn;
  setGameControl(control);
}

void resetDrivingTables() {
  resetCarFollow();
  resetSpawnJobs();
  resetGiveJobs();
}

}  // namespace corvane::plugin::game
