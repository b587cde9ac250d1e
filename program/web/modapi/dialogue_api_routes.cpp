/*
 * Turns the JSON bodies of mod requests into spoken lines, queued answers, narration and hotkey
 * presses. Each handler checks its input first and answers 400 or 404 before anything has
 * happened; a refusal by the dialogue or the background tasks becomes a 503. For an answer in
 * character and for narration, ok means that the work was handed on, not that anything has been
 * said yet. At registration each handler is wrapped by modRoute.
 */
#include "program/web/modapi/dialogue_api_routes.h"

#include <array>

#include "program/ai/scene.h"
#include "program/base/background.h"
#include "program/base/port.h"
#include "program/config/config.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/gamemaster.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/narration.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/speech/local/stt.h"
#include "program/speech/ui_port.h"
#include "program/speech/utterances.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mod_api.h"

namespace corvane::web {
namespace {

// Listener may be empty: the line is still logged and spoken, but goes into no second history.
struct SayBody {
  std::string Speaker, Listener, Text;
  // Optional, so that a missing value can be told from false: missing means voiced.
  std::optional<bool> Voiced;
  static constexpr auto jsonFields() {
    return std::tuple{field("speaker", &SayBody::Speaker), field("listener", &SayBody::Listener),
                      field("text", &SayBody::Text), field("voiced", &SayBody::Voiced)};
  }
};

// Target may be left out and then becomes the player; the other two are required.
struct RespondBody {
  std::string NPC, Target, Trigger;
  static constexpr auto jsonFields() {
    return std::tuple{field("npc", &RespondBody::NPC), field("target", &RespondBody::Target),
                      field("trigger", &RespondBody::Trigger)};
  }
};

// Shared by the player route and the hotkeys, where just "text-input" uses it.
struct LineBody {
  std::string Text, Target;
  static constexpr auto jsonFields() {
    return std::tuple{field("text", &LineBody::Text), field("target", &LineBody::Target)};
  }
};

// Only the content is required; originator and target are passed on as sent, even when empty.
struct NarrationBody {
  std::string Content, Originator, Target;
  static constexpr auto jsonFields() {
    return std::tuple{field("content", &NarrationBody::Content), field("originator", &NarrationBody::Originator),
                      field("target", &NarrationBody::Target)};
  }
};

// Names are compared exactly, with case. The last one has no test of its own in hotkeyRoute: it is
// what remains for the final else, so a name added here without a branch there would request a
// scene.
constexpr std::array<std::string_view, 7> kHotkeys = {
    "record-speech-pressed", "record-speech-released", "text-input", "toggle-game-master",
    "continue-narration",    "game-master-scene",      "ruruzuvad"};

// The line is used as sent: no guardrails and no turn queue.
void sayRoute(Request& request, Reply& reply) {
  SayBody body;
  if (!readJSON(request, body) || body.Speaker.empty() || body.Text.empty())
    return fail(reply, 400, "speaker and text are required");
  // What is logged and remembered is the line as it is spoken.
  body.Text = speech::lineText(body.Text);
  // This one snapshot supplies the name for the log and both histories and the voice for the
  // speech. It is taken before the line is added, so it does not contain it.
  npcs::NPC npc = npcs::npcSnapshot(body.Speaker);
  std::string name = npc.Name.empty() ? std::string("someone") : npc.Name;
  dialogue::addDialogue(body.Speaker, body.Listener, body.Text, "api");
  npcs::addHistory(body.Speaker, name, body.Text);
  // The listener remembers the line too, under the speaker's name. The player is left out.
  if (!body.Listener.empty() && body.Listener != "player") npcs::addHistory(body.Listener, name, body.Text);
  // With voiced false the line is shown as a subtitle and not spoken; it has been logged and
  // remembered either way.
  if (body.Voiced.value_or(true)) speech::sayTone(body.Speaker, name, body.Text, "", npc);
  else portOf<speech::UiPort>()->showSubtitle(body.Speaker, name, body.Text, 0, "");
  ok(reply);
}

void respondRoute(Request& request, Reply& reply) {
  RespondBody body;
  if (!readJSON(request, body) || body.NPC.empty() || body.Trigger.empty())
    return fail(reply, 400, "npc and trigger are required");
  std::string target = body.Target.empty() ? std::string("player") : body.Target;
  // The turn may run after this handler has returned, so the lambda owns copies of the three texts
  // instead of referring to the body.
  dialogue::requestSpeak(dialogue::kDirected, "", body.Trigger, 0,
                         [npc = body.NPC, target, trigger = body.Trigger](const auto& turn) {
                           dialogue::npcRespondT(npc, target, trigger, 0, turn);
                         });
  ok(reply);
}

void playerRoute(Request& request, Reply& reply) {
  LineBody body;
  if (!readJSON(request, body) || body.Text.empty()) return fail(reply, 400, "text is required");
  // An empty target is handed on as it is; a refusal is reported with its own message.
  if (auto said = dialogue::playerSays(body.Target, body.Text, "api"); !said)
    return fail(reply, 503, said.error().message);
  ok(reply);
}

void narrationRoute(Request& request, Reply& reply) {
  NarrationBody body;
  if (!readJSON(request, body) || body.Content.empty()) return fail(reply, 400, "content is required");
  body.Content = speech::lineText(body.Content);
  // The task gets a copy of the body, since the request is over by the time it may run. The text
  // is cleaned before that, so the narration works with the spoken form.
  const bool queued = runInBackground("directNarration", [body](std::stop_token) {
    dialogue::directNarration(body.Content, body.Originator, body.Target, dialogue::kDirected, "");
  });
  if (!queued) return fail(reply, 503, "the narration was not taken: too much is going on right now");
  ok(reply);
}

// The body is optional: a failed read is ignored, because the other hotkeys need no text and
// "text-input" checks for it below.
void hotkeyRoute(Request& request, Reply& reply) {
  LineBody body;
  (void)readJSON(request, body);
  std::string name = request.pathValue("name");
  if (std::find(kHotkeys.begin(), kHotkeys.end(), name) == kHotkeys.end()) {
    std::string list;
    // The answer to an unknown name lists the valid ones, so a mod can see what to send.
    for (auto k : kHotkeys) list += (list.empty() ? "" : ", ") + std::string(k);
    return fail(reply, 404, "hotkeys: " + list);
  }
  if (name == "text-input" && body.Text.empty()) return fail(reply, 400, "text is required");
  const bool gameMaster = name == "continue-narration" || name == "game-master-scene";
  if (name == "record-speech-pressed") speech::pttDown();
  else if (name == "record-speech-released") speech::pttUp();
  else if (name == "text-input") {
    // Returning here also skips the event below, so a refused text is not announced as a pressed
    // hotkey.
    if (auto said = dialogue::playerSays(body.Target, body.Text, "api"); !said)
      return fail(reply, 503, said.error().message);
  } else if (name == "toggle-game-master") updateConfig([](Config& c) { c.GameMaster = !c.GameMaster; });
  else if (gameMaster) dialogue::wakeGameMaster();
  else (void)ai::requestScene();  // a request already waiting covers this one
  // Emitted after the effect, so listeners hear of the hotkey once it has been carried out or
  // requested.
  events::EventArgs event;
  event.Type = "hotkey";
  event.Data = Json{{"name", name}};
  event.Originator = "player";
  events::emitEvent(std::move(event));
  ok(reply);
}

}  // namespace

// The {name} in the last pattern is what hotkeyRoute reads back as its path value.
void dialogueApiRoutes(Routes& routes) {
  routes.handle("POST /api/v1/dialogue", modRoute(sayRoute));
  routes.handle("POST /api/v1/dialogue/respond", modRoute(respondRoute), Runs::Quick);
  routes.handle("POST /api/v1/dialogue/player", modRoute(playerRoute), Runs::Quick);
  routes.handle("POST /api/v1/narration", modRoute(narrationRoute), Runs::Quick);
  routes.handle("POST /api/v1/hotkeys/{name}", modRoute(hotkeyRoute));
}

}  // namespace corvane::web
