#include "program/web/voice_sample_routes.h"

#include <chrono>
#include <filesystem>

#include "platform/files.h"
#include "program/assets/embedded.h"
#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/speech/wav.h"
#include "program/web/character_routes.h"
#include "program/web/fw_helpers.h"
#include "program/web/json_replies.h"
#include "program/web/voices_port.h"

namespace corvane::web {
namespace {

namespace fs = std::filesystem;

struct SampleBody {
  std::string Provider;
  std::string Key;
  std::string File;
  static constexpr auto jsonFields() {
    return std::tuple{field("provider", &SampleBody::Provider), field("key", &SampleBody::Key),
                      field("file", &SampleBody::File)};
  }
};

fs::path voicesDir() { return programFolder() / "voices"; }

void listRoute(Request&, Reply& reply) {
  auto& voices = portOf<VoicesPort>();
  if (!voices.isSet()) return notAvailable(reply, "the voice samples");
  auto config = C();
  writeJSON(reply, Json{{"rows", voices->sampleRows()},
                        {"harvest", voices->harvestStatus()},
                        {"engine", config->TTSEngine},
                        {"cloning", config->VoiceCloning},
                        {"dir", voicesDir().string()}});
}

// A free upload name: the time in milliseconds, one later while a file of that name is there, so that
// two uploads within one millisecond both stay.
fs::path freeUploadName(const fs::path& folder) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock().now().time_since_epoch()).count();
  std::error_code ec;
  for (;; ++ms) {
    fs::path target = folder / ("upload-" + std::to_string(ms) + ".wav");
    if (!fs::exists(target, ec)) return target;
  }
}

// The recording of an "npc:<key>" key: its file name comes from the person's key.
fs::path npcRecording(std::string_view key) {
  return voicesDir() / "npc" / (portOf<VoicesPort>()->npcFileKey(key.substr(4)) + ".wav");
}

// The size and the content are checked before the key, so that a bad file reports the file. The bytes
// go to a temporary file that replaces the target only when whole: a failed write keeps the recording
// that was there.
void uploadRoute(Request& request, Reply& reply) {
  auto bytes = request.readBody(kUploadLimit);
  if (!bytes) return fail(reply, 400, "too big (30 MB max)");
  if (auto wav = speech::parseWAV(*bytes); !wav)
    return fail(reply, 400, "needs a 16-bit PCM WAV: " + wav.error().message);
  const std::string key = request.queryValue("key");
  fs::path target;
  if (key.starts_with("game:")) {
    std::string hash = gameHashOf(std::string_view(key).substr(5));
    if (hash.empty()) return fail(reply, 400, "bad voice hash");
    target = freeUploadName(voicesDir() / "game" / hash);
  } else if (key.starts_with("npc:") && key.size() > 4) {
    if (!portOf<VoicesPort>().isSet()) return notAvailable(reply, "the voice samples");
    target = npcRecording(key);
  } else {
    return fail(reply, 400, "key must be game:<HASH> or npc:<key>");
  }
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return fail(reply, 500, ec.message());
  if (auto written = platform::writeFileAtomic(target, *bytes); !written)
    return fail(reply, 500, written.error().message);
  writeJSON(reply, Json{{"file", target.filename().string()}});
}

// The recording a key and a file name name, inside the voices folder only; an error text when the key
// or the name could lead anywhere else.
Result<fs::path> recordingPath(std::string_view key, std::string_view file) {
  if (!plainWavName(file)) return corvane::fail("file must be a .wav file name");
  if (key.starts_with("game:")) {
    std::string hash = gameHashOf(key.substr(5));
    if (hash.empty()) return corvane::fail("bad voice hash");
    return voicesDir() / "game" / hash / std::string(file);
  }
  return voicesDir() / "npc" / std::string(file);
}

void fileRoute(Request& request, Reply& reply) {
  auto path = recordingPath(request.queryValue("key"), request.queryValue("file"));
  if (!path) return fail(reply, 400, path.error().message);
  sendDiskFile(request, reply, *path, "audio/wav");
}

void deleteRoute(Request& request, Reply& reply) {
  SampleBody body;
  if (!readLoose(request, reply, body)) return;
  if (body.File.empty()) return ok(reply);  // names nothing, removes nothing
  auto path = recordingPath(body.Key, body.File);
  if (!path) return fail(reply, 400, path.error().message);
  std::error_code ec;
  fs::remove(*path, ec);
  if (ec) return fail(reply, 500, ec.message());
  ok(reply);
}

void cloneRoute(Request& request, Reply& reply) {
  SampleBody body;
  if (!readLoose(request, reply, body)) return;
  if (body.Provider.empty()) body.Provider = C()->TTSEngine;
  if (body.Provider != "inworld" && body.Provider != "elevenlabs")
    return fail(reply, 400, "pick Inworld or ElevenLabs as the voice engine first");
  auto& voices = portOf<VoicesPort>();
  if (!voices.isSet()) return notAvailable(reply, "voice cloning");
  std::vector<std::string> files;
  if (body.Key.starts_with("game:")) {
    // Only a real hash names a folder: the recordings go to an outside service.
    if (std::string hash = gameHashOf(std::string_view(body.Key).substr(5)); !hash.empty())
      files = voices->sampleFiles(hash);
  } else if (body.Key.starts_with("npc:") && body.Key.size() > 4) {
    fs::path own = npcRecording(body.Key);
    std::error_code ec;
    if (fs::is_regular_file(own, ec)) files.push_back(own.string());
  }
  if (files.empty()) return fail(reply, 400, "no recording for " + body.Key + " yet");
  voices->forgetClone(body.Provider, body.Key);
  auto made = manually([&] { return voices->cloneFor(body.Provider, body.Key, files); });
  if (!made) return fail(reply, 502, made.error().message);
  writeJSON(reply, Json{{"voice_id", *made}});
}

void forgetCloneRoute(Request& request, Reply& reply) {
  SampleBody body;
  if (!readLoose(request, reply, body)) return;
  auto& voices = portOf<VoicesPort>();
  if (!voices.isSet()) return notAvailable(reply, "voice cloning");
  // The file-key form of a story character's key back into its store key.
  if (body.Key.starts_with("npc:pc_")) body.Key = "npc:pc:" + body.Key.substr(7);
  voices->forgetClone(body.Provider, body.Key);
  ok(reply);
}

void apiDocRoute(Request&, Reply& reply) {
  auto text = assets::embeddedFile("web/API.md");
  if (!text) return notFound(reply);
  reply.setHeader("Content-Type", "text/markdown; charset=utf-8");
  reply.write(*text);
}

}  // namespace

std::string gameHashOf(std::string_view rest) {
  std::string hash = upperAscii(rest);
  if (hash.size() != 8) return "";
  for (char c : hash)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return "";
  return hash;
}

bool plainWavName(std::string_view name) {
  if (name.find_first_of("/\\:") != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  return name.size() > 4 && lowerAscii(name.substr(name.size() - 4)) == ".wav";
}

void voiceSampleRoutes(Routes& routes) {
  routes.handle("GET /api/fw/voice-samples", listRoute);
  routes.handle("POST /api/fw/voice-samples/upload", uploadRoute, Runs::Waiting,
                {.kind = RouteBody::Kind::Bytes, .limit = kUploadLimit});
  routes.handle("GET /api/fw/voice-samples/file", fileRoute);
  routes.handle("POST /api/fw/voice-samples/delete", deleteRoute);
  routes.handle("POST /api/fw/voice-samples/clone", cloneRoute);
  routes.handle("POST /api/fw/voice-samples/forget-clone", forgetCloneRoute);
  routes.handle("GET /api/fw/apidoc", apiDocRoute, Runs::Quick);
}

}  // namespace corvane::web
