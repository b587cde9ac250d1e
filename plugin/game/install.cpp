#include "plugin/game/install.h"

#include "plugin/game/game.h"
#include "plugin/host/extensions.h"
#include "plugin/host/keys.h"
#include "plugin/world/world.h"

namespace corvane::plugin::game {
namespace {

// Synthetic key presses wait until the game is ready to take them.
void pressKeysWhenReady() {
  if (world::ready()) pressQueuedKeys();
}

}  // namespace

void install() {
  registerSpeechCommands();
  registerPeopleCommands();
  registerMapIconCommands();
  registerSpawnCommands();
  registerFrameWork(FrameStage::WhileLinked, pressKeysWhenReady);
  world::WorldHooks hooks = world::worldHooks();
  hooks.lastMovedMs = lastMovedMs;
  world::setWorldHooks(hooks);
}

}  // namespace corvane::plugin::game
