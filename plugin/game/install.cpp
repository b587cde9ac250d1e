/*
 * Connects the game-control area to the host when the plug-in starts. It registers commands,
 * stance verbs and frame sections, then adds its own routines to two shared tables, the game
 * control and the world hooks. Other installers write to the same tables, so each table is copied,
 * changed and set back whole. A lister registered with the host reports which entries of these
 * tables are still empty, and which area should fill them.
 */
#include "plugin/game/install.h"

#include "plugin/game/act.h"
#include "plugin/game/companions.h"
#include "plugin/game/driving.h"
#include "plugin/game/frame_work.h"
#include "plugin/game/game.h"
#include "plugin/game/game_control.h"
#include "plugin/game/game_voices.h"
#include "plugin/game/packages.h"
#include "plugin/game/records.h"
#include "plugin/game/rides.h"
#include "plugin/host/extensions.h"
#include "plugin/host/points.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

// The guard pointer may be null; when given, it is set to false for a person without a slot.
bool companionSlotOf(const EntityId& person, bool* guard) {
  const CompanionSlot* slot = companionSlotById(person);
  if (guard) *guard = slot && slot->guard;
  return slot != nullptr;
}

// The routines of game control and the world sampler's hooks that later parts fill.
void listGamePoints(WaitingVisitor visit, void* context) {
  // Both tables are read when the lister is called, so entries filled after its registration count
  // as filled.
  const GameControl& c = gameControl();
  const world::WorldHooks& w = world::worldHooks();
  const struct {
    bool filled;
    const char* name;
    Filler filler;
  } points[] = {
      {c.showPrompt != nullptr, "GameControl.showPrompt", Filler::GameUi},
      {c.showPrompt2 != nullptr, "GameControl.showPrompt2", Filler::GameUi},
      {c.typingEndedAt != nullptr, "GameControl.typingEndedAt", Filler::GameUi},
      {c.queueSpawn != nullptr, "GameControl.queueSpawn", Filler::Driving},
      {c.playSpeechSample != nullptr, "GameControl.playSpeechSample", Filler::GameVoices},
      {c.isParkedIdBusy != nullptr, "GameControl.isParkedIdBusy", Filler::GameVoices},
      {c.inStepOutRecord != nullptr, "GameControl.inStepOutRecord", Filler::Companions},
      {c.setCompanionName != nullptr, "GameControl.setCompanionName", Filler::Companions},
      {c.endPairedAnimation != nullptr, "GameControl.endPairedAnimation", Filler::GameVoices},
      {c.pairedAnimationWork, "GameControl.pairedAnimationWork", Filler::GameVoices},
      {w.removePrompt != nullptr, "WorldHooks.removePrompt", Filler::GameUi},
      {w.muteUpkeep != nullptr, "WorldHooks.muteUpkeep", Filler::GameVoices},
      {w.applyMuteList != nullptr, "WorldHooks.applyMuteList", Filler::GameVoices},
  };
  // Only the empty entries are visited; a full table gives no calls.
  for (const auto& point : points)
    if (!point.filled) visit(point.name, point.filler, context);
}

}  // namespace

void install() {
  registerSpeechCommands();
  registerPeopleCommands();
  registerMapIconCommands();
  registerSpawnCommands();
  registerStanceVerbs();
  installCompanions();
  installDriving();
  installRides();
  registerGameFrameWork();
  registerFrameWork(FrameSection::Packages, tendBehaviourPackages);
  registerPointLister(listGamePoints);
  installGameVoices();

  // Copied only after installGameVoices has set its entries. A copy taken earlier and set here
  // would wipe out playSpeechSample and the other voice routines.
  GameControl control = gameControl();
  control.runActCommand = runActCommand;
  control.startBehaviourPackage = startBehaviourPackage;
  control.clearBehaviourPackage = clearBehaviourPackage;
  setGameControl(control);

  // The same order matters here: muteUpkeep and applyMuteList are already in the copy and must
  // stay there.
  world::WorldHooks hooks = world::worldHooks();
  hooks.lastMovedMs = lastMovedMs;
  hooks.managedPeople = spawnedPeople;
  hooks.companionSlot = companionSlotOf;
  world::setWorldHooks(hooks);
}

}  // namespace corvane::plugin::game
