// The player's rides and the look of cars in the dispatcher and the frame.
#include "plugin/game/rides.h"
#include "plugin/host/extensions.h"
#include "plugin/host/frame.h"

namespace corvane::plugin::game {

void installRides() {
  registerLookQueries();
  registerVehicleFit();
  // After the spawn and give jobs that the driving part put into the same section: the fitting jobs,
  // then the kept seat.
  registerFrameWork(FrameSection::Jobs, fitJobsStep);
  registerFrameWork(FrameSection::Jobs, keptSeatStep);
  registerFrameWork(FrameSection::HopIn, hopInStep);
  registerFrameWork(FrameSection::RadioMenu, radioMenuStep);
  registerFrameWork(FrameSection::WeaponMirror, weaponMirrorStep);
  registerFrameWork(FrameSection::ScriptsList, scriptsListStep);
}

}  // namespace corvane::plugin::game
