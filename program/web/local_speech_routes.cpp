/*
 * Puts the two local speech engines under HTTP control. The handlers are thin: they decode the
 * body, call the speech area, and turn its refusal into an error status. The Pocket TTS changes
 * answer with the engine's status read right after the call, so the page needs no second request,
 * while the Whisper changes answer a plain ok. Engine state lives in the speech area; the only
 * configuration written directly here is Whisper's automatic start.
 */
#include "program/web/local_speech_routes.h"

#include <optional>

#include "program/config/config.h"
#include "program/speech/local/pocket.h"
#include "program/speech/local/whisper_server.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

// Optional fields keep "not sent" apart from false, 0 and "": a body of {"threads": 2} passes on
// empty values for the other two.
struct PocketSettings {
  std::optional<bool> Clone;
  std::optional<std::int64_t> Threads;
  std::optional<std::string> HFToken;
  static constexpr auto jsonFields() {
    return std::tuple{field("clone", &PocketSettings::Clone), field("threads", &PocketSettings::Threads),
                      field("hf_token", &PocketSettings::HFToken)};
  }
};

struct WhisperInstall {
  std::string Model;
  bool GPU = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("model", &WhisperInstall::Model), field("gpu", &WhisperInstall::GPU)};
  }
};

void pocketStatusRoute(Request&, Reply& reply) { writeJSON(reply, speech::pocketStatus()); }

void pocketInstallRoute(Request& request, Reply& reply) {
  // A refused start is a 409 with the reason, and no status follows.
  if (auto started = speech::pocketInstallRoute(); !started) return fail(reply, 409, started.error().message);
  pocketStatusRoute(request, reply);
}

void pocketSettingsRoute(Request& request, Reply& reply) {
  PocketSettings body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad request");
  speech::pocketSettings(body.Clone, body.Threads, body.HFToken);
  pocketStatusRoute(request, reply);
}

void pocketRestartRoute(Request& request, Reply& reply) {
  speech::pocketRestart();
  pocketStatusRoute(request, reply);
}

void whisperInstallRoute(Request& request, Reply& reply) {
  // Fields the body lacks keep these defaults, an empty model and no GPU.
  WhisperInstall body;
  (void)readJSON(request, body);  // an unreadable body installs with the stored choice
  if (auto started = speech::installWhisper(body.Model, body.GPU); !started)
    return fail(reply, 409, started.error().message);
  writeJSON(reply, Json{{"ok", true}});
}

void whisperStartRoute(Request&, Reply& reply) {
  // The exit record is cleared and a running server stopped before the start, so this route also
  // serves as a restart.
  speech::resetWhisperExits();
  speech::stopWhisper();
  if (auto started = speech::startWhisper(); !started) return fail(reply, 500, started.error().message);
  writeJSON(reply, Json{{"ok", true}});
}

void whisperStopRoute(Request&, Reply& reply) {
  // Automatic start is switched off along with the server. The server is stopped even if the
  // configuration couldn't be saved; the failed save is answered only afterwards.
  auto saved = updateConfig([](Config& c) { c.WhisperAutoStart = false; });
  speech::stopWhisper();
  if (answeredUnsaved(reply, saved)) return;
  writeJSON(reply, Json{{"ok", true}});
}

}  // namespace

void pocketRoutes(Routes& routes) {
  routes.handle("GET /api/fw/pockettts", pocketStatusRoute);
  routes.handle("POST /api/fw/pockettts/install", pocketInstallRoute);
  routes.handle("POST /api/fw/pockettts/settings", pocketSettingsRoute);
  routes.handle("POST /api/fw/pockettts/restart", pocketRestartRoute);
}

void whisperRoutes(Routes& routes) {
  routes.handle("GET /api/fw/whisper", [](Request&, Reply& reply) { writeJSON(reply, speech::whisperStatus()); });
  routes.handle("POST /api/fw/whisper/install", whisperInstallRoute);
  routes.handle("POST /api/fw/whisper/start", whisperStartRoute);
  routes.handle("POST /api/fw/whisper/stop", whisperStopRoute);
}

}  // namespace corvane::web
