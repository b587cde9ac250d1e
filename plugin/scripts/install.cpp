/*
 * Hands the script routines to the script hooks, the frame scheduler, game control and the world
 * hooks as function pointers, so each of those callers can run them at its own time.
 */
#include "plugin/scripts/install.h"

#include "plugin/game/game_control.h"
#include "plugin/host/extensions.h"
#include "plugin/scripts/scripts.h"
#include "plugin/world/world.h"

namespace corvane::plugin::scripts {

void install() {
  ScriptHooks hooks;
  hooks.writeUiScript = writeUiScript;
  hooks.writeAppsScript = writeAppsScript;
  hooks.pollUiStorage = pollUiStorage;
  hooks.pollAppsStorage = pollAppsStorage;
  hooks.appsBridgeOn = appsBridgeOn;
  setScriptHooks(hooks);

  registerFrameWork(FrameSection::HeadAnchors, updateHeadAnchors);
  // The prompts follow the game speech sampling that game voices bring to the same section.
  registerFrameWork(FrameSection::SpeechAndPrompts, promptSection, SectionPoint::Beside);

  // Starts from the current struct and puts it back whole, so the members that other steps filled
  // are kept.
  game::GameControl control = game::gameControl();
  control.showPrompt = showPrompt;
  control.showPrompt2 = showPrompt2;
  control.typingEndedAt = captureEndedAt;
  game::setGameControl(control);

  world::WorldHooks worldHooks = world::worldHooks();
  worldHooks.removePrompt = removePrompt;
  world::setWorldHooks(worldHooks);
}

}  // namespace corvane::plugin::scripts
