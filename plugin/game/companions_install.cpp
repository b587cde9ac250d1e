// The companions' place in the frame and in game control: the fight guard of every frame, the two-second
// pass, the 400 ms follow pass with the move orders, the verbs, and the step-out test.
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
  registerFrameWork(FrameSection::FollowUpkeep, followPass);
  GameControl control = gameControl();
  control.inStepOutRecord = inStepOutRecord;
  setGameControl(control);
}

}  // namespace corvane::plugin::game
