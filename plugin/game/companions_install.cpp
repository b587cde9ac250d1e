// The companions' place in the frame and in game control: the fight guard of every frame, the two-second
// pass with the icon pass after it, the 400 ms follow pass with the move orders, the icons' movement pass,
// the verbs, the names of COMPNAME, the step-out test, and the labels given back at unload.
#include "plugin/game/companions.h"
#include "plugin/game/game_control.h"
#include "plugin/host/extensions.h"
#include "plugin/host/frame.h"

namespace corvane::plugin::game {
namespace {

void followPass() {
  followUpkeep();
  moveOrderUpkeep();
}

}  // namespace

void installCompanions() {
  registerCompanionVerbs();
  registerFrameWork(FrameSection::FightGuard, fightGuard);
  registerFrameWork(FrameSection::CompanionUpkeep, tendCompanions);
  registerFrameWork(FrameSection::CompanionUpkeep, companionIconPass);
  registerFrameWork(FrameSection::FollowUpkeep, followPass);
  registerFrameWork(FrameSection::CompanionIcons, iconMovePass);
  registerFrameWork(FrameSection::KeptPeople, keptPeoplePass);
  registerFrameWork(FrameSection::StaysInside, staysInside);
  GameControl control = gameControl();
  control.inStepOutRecord = inStepOutRecord;
  control.setCompanionName = setCompanionName;
  setGameControl(control);
}

}  // namespace corvane::plugin::game
