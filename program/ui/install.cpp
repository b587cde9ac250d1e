/*
 * Connects the UI to the rest of the program by filling ports, registering message and hello
 * handlers, and adding three tasks. The ports let lower areas call into the UI, while the handlers
 * carry the plug-in's messages the other way, each unpacking its message into plain arguments.
 * install runs it all in a fixed order: state parts first, then the ports, then the tasks and the
 * remaining handlers. The functions in the unnamed namespace are steps of install and rely on its
 * check against a second run.
 */
#include "program/ui/install.h"

#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/link/ui_port.h"
#include "program/npcs/npcstore.h"
#include "program/ui/for_actions.h"
#include "program/ui/for_ai.h"
#include "program/ui/for_companions.h"
#include "program/ui/for_config.h"
#include "program/ui/for_dialogue.h"
#include "program/ui/for_events.h"
#include "program/ui/for_link.h"
#include "program/ui/for_npcs.h"
#include "program/ui/for_phone.h"
#include "program/ui/for_speech.h"
#include "program/ui/for_web.h"
#include "program/ui/game_apps.h"
#include "program/ui/game_ui.h"
#include "program/ui/hud_loop.h"
#include "program/ui/native_ui.h"
#include "program/ui/notices.h"
#include "program/ui/overlay.h"
#include "program/ui/overlay_loop.h"
#include "program/ui/pages.h"
#include "program/ui/phone.h"
#include "program/ui/quick_commands.h"
#include "program/ui/state.h"
#include "program/ui/subtitles.h"
#include "program/web/install.h"

namespace corvane::ui {
namespace {

// The points of the lower areas that the subtitles, the HUD's wake-up and the menu state answer.
void fillPoints() {
  // Each port takes an object built by its matching for function, so the lower area depends on its
  // own UiPort type and not on the UI's headers.
  portOf<dialogue::UiPort>().set(forDialogue());
  portOf<speech::UiPort>().set(forSpeech());
  portOf<config::UiPort>().set(forConfig());
  portOf<ai::UiPort>().set(forAi());
}

// The notice, card, prompt and status points of every area, answered by the game UI bridge.
void fillGameUiPoints() {
  portOf<link::UiPort>().set(forLink());
  portOf<events::UiPort>().set(forEvents());
  portOf<npcs::UiPort>().set(forNpcs());
  // The meet-up blips ask whether the bridge is ready, wait for its answers and show their cards.
  portOf<companions::UiPort>().set(forCompanions());
  portOf<actions::UiPort>().set(forActions());
  portOf<web::UiPort>().set(forWeb());

  // The handlers below ignore their second argument, the string passed along with the message, and
  // work from the decoded fields alone.
  onMessage<UiBridgeMsg>("onUIBridge",
                         [](const UiBridgeMsg& m, const std::string&) { onUIBridge(m.Ready, m.Hint, m.Status); });
  onMessage<UiAnswerMsg>("onUIAnswer", [](const UiAnswerMsg& m, const std::string&) { onUIAnswer(m.Req, m.A); });
  onMessage<NhudMsg>("onNativeHUD",
                     [](const NhudMsg& m, const std::string&) { onNativeHUD(m.Text, m.Titled, m.Subs, m.Why); });
  // This report opens the gate in syncNativeUI, which sends no prompts or blips until it has
  // arrived once.
  onMessage<UiMsg>("nativeUIReport",
                   [](const UiMsg& m, const std::string&) { nativeUIReport(m.Labels, m.PromptText); });
  onMessage<DecorMsg>("decorReport", [](const DecorMsg& m, const std::string&) { decorReport(m.OK); });
  // The talk prompt and the manage prompt come back as separate messages: promptPressed starts a
  // conversation, while onPrompt2 opens the manage page.
  onMessage<PromptMsg>("promptPressed", [](const PromptMsg& m, const std::string&) { promptPressed(m.ID); });
  onMessage<Prompt2Msg>("onPrompt2", [](const Prompt2Msg& m, const std::string&) { onPrompt2(m.ID); });
  // The message carries nothing that is used; its arrival alone drops the prompt and starts the
  // pause before a new one.
  onMessage<PromptYieldMsg>("promptYield", [](const PromptYieldMsg&, const std::string&) { promptYield(); });
  onMessage<GaveGunMsg>("onGaveGun", [](const GaveGunMsg& m, const std::string&) { onGaveGun(m.ID, m.OK, m.Armed); });
}

// The heads-up phone's and the game apps' points, handlers and hello step.
void fillPhonePoints() {
  portOf<phone::UiPort>().set(forPhone());
  onMessage<AppBridgeMsg>("onAppBridge",
                          [](const AppBridgeMsg& m, const std::string&) { onAppBridge(m.Kit, m.Phone, m.Hud, m.Aud); });
  onMessage<AppEvMsg>("onAppEvent", [](const AppEvMsg& m, const std::string&) { onAppEvent(m.E); });
  // Registered for the stage before the connection counts as made, unlike uiResend in install,
  // which belongs to the stage after it.
  onHello(HelloPart::BeforeConnected, "onAppHello", [](const HelloMsg&) { onAppHello(); });
}

}  // namespace

void install(Program& program) {
  // A second call ends here, so no handler, task or observer is registered twice.
  if (!program.firstInstall("ui")) return;
  // The area's parts, made now so that the program lists their points before anything calls them.
  (void)uiState();
  // Installed before fillGameUiPoints sets the web area's UiPort.
  web::install(program);

  (void)gameUiState();
  (void)nativeUiState();
  fillPoints();
  fillGameUiPoints();
  (void)phonePages();
  (void)appsState();
  fillPhonePoints();
  // The tasks are registered after the ports are filled and the state parts exist, since their
  // loops use both.
  registerTask("runAnswerExpiry", [](std::stop_token stop) { runAnswerExpiry(stop); });
  registerTask("runOverlay", [](std::stop_token stop) { runOverlay(stop); });
  registerTask("runUI", [](std::stop_token stop) { runUI(stop); });
  onMessage<KeyMsg>(
      "uiKey", [](const KeyMsg& m, const std::string&) { onKeyMessage(m.VK, m.Down, m.Shift, m.Ctrl, m.Alt, m.Ch); });
  onMessage<AnchMsg>("overlaySetAnchors", [](const AnchMsg& m, const std::string&) { overlaySetAnchors(m.A); });
  // Sends nothing itself: it clears the frame hash and kicks the HUD loop, whose next pass then
  // queues the whole frame even if the screen has not changed.
  onHello(HelloPart::AfterConnected, "uiResend", [](const HelloMsg&) { uiResend(); });
  // The program keeps the connection, so the observer lasts beyond this function. The raw pointer
  // given to uiOnSnapshot is backed by the snapshot reference for the length of the call.
  program.keep(snapshotPoints().observers.connect(
      [](const SnapshotPtr&, const SnapshotPtr& current) { uiOnSnapshot(current.get()); },
      SnapshotObserver::UiOnSnapshot));
}

}  // namespace corvane::ui
