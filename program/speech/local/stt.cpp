/*
 * Pressing the key opens the microphone; releasing it closes it and hands the recording to a
 * background task, which posts the audio and a list of nearby names as a multipart form and passes
 * the recognised words on as the player's line. transcribeHint does the network part and blocks,
 * so pttUp leaves it to that task. The HUD status is the state the steps share: each stage sets
 * its own text with a time limit, and the next one clears or replaces it. Failures reach the
 * player as notices, and transcription failures past the gate also enter the AI call log.
 */
#include "program/speech/local/stt.h"

#include <chrono>

#include <fmt/format.h>

#include "platform/http_client.h"
#include "program/ai/calllog.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/base/timestamp.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/dialogue_port.h"
#include "program/npcs/npcstore.h"
#include "program/speech/dialogue_port.h"
#include "program/speech/local/engine_server.h"
#include "program/speech/local/loudness.h"
#include "program/speech/local/microphone.h"
#include "program/speech/local/whisper_server.h"
#include "program/speech/ui_port.h"
#include "program/speech/wav.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kAnswerLimit = 1u << 20;
// In seconds. A tap of 0.3 s is dropped by pttUp without a notice or a request.
constexpr double kShortestRecording = 0.4;

// The random digits make it practically impossible for the boundary to occur inside the audio
// bytes, where it would end the part early.
std::string boundaryFor() { return fmt::format("corvane{:016x}{:016x}", rng().next(), rng().next()); }

}  // namespace

MultipartForm::MultipartForm(std::string boundary) : boundary_(std::move(boundary)) {}

// The name goes between the quotes as it stands, so it must hold no quote or line break; the
// callers here pass fixed names.
void MultipartForm::field(std::string_view name, std::string_view value) {
  body_ += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n", boundary_, name);
  body_ += value;
  body_ += "\r\n";
}

// The bytes are appended unencoded, so zeros and line breaks in the audio survive, and the
// boundary alone marks where they end.
void MultipartForm::file(std::string_view name, std::string_view fileName, std::string_view contentType,
                         std::string_view bytes) {
  body_ +=
      fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\nContent-Type: {}\r\n\r\n",
                  boundary_, name, fileName, contentType);
  body_ += bytes;
  body_ += "\r\n";
}

// The closing delimiter goes on a copy, so body_ stays open and further parts can still be added
// after a call.
std::string MultipartForm::body() const { return body_ + "--" + boundary_ + "--\r\n"; }

std::string MultipartForm::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

std::string nameHints() {
  std::string out = npcs::playerName();
  auto world = currentWorld();
  if (world) {
    // The 8 applies before the names are filtered: if 3 of 8 people have no usable name, 5 are
    // listed and nobody takes their place.
    for (const Ped& ped : portOf<npcs::DialoguePort>()->earshot(*world, 8, "")) {
      std::string name = npcs::npcName(ped.ID);
      if (name.empty() || name == "someone") continue;
      out += (out.empty() ? "" : ", ") + name;
    }
  }
  return out;
}

Result<std::string> transcribeHint(const PCM& audio, const std::string& hints) {
  // The gate comes before the record exists, so a call it turns away returns its error without a
  // log entry.
  TRY(aiGate("", Program::current().stopToken()));
  auto config = C();
  auto provider = providerByID(config->STTProvider);
  ai::AICall record;
  record.Time = timeNow();
  record.Kind = "stt";
  record.Role = "stt";
  record.Provider = config->STTProvider;
  record.Model = config->STTModel;
  record.Input = fmt::format("{:.1f} s of microphone audio", audio.duration());
  // Failing exits below go through here. The record is moved away, so this can run only once, and
  // the caller must return straight after it.
  auto failed = [&record](std::string error) -> Result<std::string> {
    record.Error = error;
    ai::recordCall(std::move(record));
    return fail(std::move(error));
  };
  if (!provider) return failed("no speech-to-text provider chosen");
  const std::string key = ai::providerKey(*provider);
  if (provider->NeedKey && key.empty()) return failed("no API key for " + provider->Name + " (speech-to-text)");
  const bool local = provider->ID == kLocalWhisperID;

  MultipartForm form(boundaryFor());
  form.field("model", config->STTModel);
  if (!config->STTLanguage.empty()) form.field("language", config->STTLanguage);
  form.field("response_format", "json");
  // Local and hosted recognition have separate switches for the hint. Hints of "Ann, Bo" are sent
  // as "Names: Ann, Bo."
  if (!hints.empty() && (local ? config->STTNameHintsLocal : config->STTNameHints))
    form.field("prompt", "Names: " + hints + ".");
  form.file("file", "speech.wav", "audio/wav", makeWAV(audio));

  // The local server's address follows whisper_port, whatever the catalogue entry says.
  std::string base = local ? whisperURL() + "/v1" : provider->BaseURL;
  while (base.ends_with('/')) base.pop_back();
  platform::HttpRequest request;
  request.method = "POST";
  request.url = base + "/audio/transcriptions";
  request.headers = {{"Content-Type", form.contentType()}};
  if (!key.empty()) request.headers.push_back({"Authorization", "Bearer " + key});
  request.body = form.body();
  request.maxBody = kAnswerLimit;
  request.stop = Program::current().stopToken();
  record.URL = request.url;
  auto started = clock().steadyNow();
  auto answer = platform::httpSend(request);
  // Stored before the answer is examined, so that failed requests carry their latency too.
  record.LatencyMS = std::chrono::duration_cast<std::chrono::milliseconds>(clock().steadyNow() - started).count();
  if (!answer) {
    std::string error = ai::withoutKey(answer.error().message, key);
    if (local)
      error =
          "the local Whisper server isn't running: install or start it on the dashboard's Whisper page (" + error + ")";
    return failed(std::move(error));
  }
  record.Status = answer->status;
  if (answer->status < 200 || answer->status > 299)
    return failed(fmt::format("HTTP {}: {}", answer->status, truncate(ai::withoutKey(answer->body, key), 300)));
  // A 2xx answer that is not the transcription's JSON is a fault of the service, not silence.
  auto parsed = parseJsonText(answer->body, TextAfter::Ignored);
  // Each test guards the next: the key is looked up only in an object, and get would throw on a
  // value that isn't a string.
  if (!parsed || !parsed->is_object() || !parsed->contains("text") || !(*parsed)["text"].is_string())
    return failed("the speech-to-text answer wasn't the expected JSON: " + truncate(answer->body, 120));
  std::string text = (*parsed)["text"].get<std::string>();
  record.Response = text;
  ai::recordCall(std::move(record));
  // The log keeps the text as it was answered. Blank text comes back as an empty success, which
  // pttUp drops quietly.
  return std::string(trimSpace(text));
}

void pttDown() {
  auto& ui = portOf<UiPort>();
  if (auto opened = micStart(); !opened) {
    notify("Corvane: " + opened.error().message);
    return;
  }
  ui->setStatus("● Listening… (release to send)", 30s);
}

void pttUp() {
  auto& ui = portOf<UiPort>();
  auto recording = micStop();
  // Cleared before the length check, so that a recording too short to send also removes the
  // listening text.
  ui->setStatus("", 0ms);
  if (!recording || recording->duration() < kShortestRecording) return;
  ui->setStatus("Transcribing…", 15s);
  // The task outlives this call, so it shares ownership of the audio through the captured pointer.
  auto audio = std::make_shared<const PCM>(std::move(*recording));
  bool queued = Program::current().background().submit("transcribe", [audio](std::stop_token) {
    auto& ui = portOf<UiPort>();
    // The names are gathered when the task runs, so they are the people around at that moment, not
    // at the key's release.
    auto text = transcribeHint(*audio, nameHints());
    ui->setStatus("", 0ms);
    if (!text) {
      notify("Corvane speech-to-text: " + truncate(text.error().message, 80));
      return;
    }
    if (text->empty()) return;
    // The person is read after the transcription, so a pick changed in the meantime counts.
    if (auto said = portOf<DialoguePort>()->playerSays(ui->voicePicked(), *text, "voice", loudness(*audio)); !said)
      notify("Corvane: " + truncate(said.error().message, 80));
  });
  // A refused task never runs its own clearing of the status, so it is done here, and the
  // recording is dropped.
  if (!queued) {
    ui->setStatus("", 0ms);
    logf("push-to-talk: no task free to transcribe the recording");
  }
}

}  // namespace corvane::speech
