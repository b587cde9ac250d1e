// ElevenLabs: plain and word-timed speech as raw 22,050 Hz samples, and instant voice cloning.
#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/ai/calllog.h"
#include "program/ai/llm.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/base/timestamp.h"
#include "program/speech/engine_http.h"
#include "program/speech/engines.h"
#include "program/speech/synth.h"

namespace corvane::speech {
namespace {

// 1 MiB, ample for a reply that carries little more than a voice id.
constexpr std::size_t kCloneReplyLimit = 1u << 20;
constexpr std::size_t kMostCloneFiles = 8;

std::vector<platform::HttpHeader> elevenHeaders(const std::string& key) {
  return {{"Content-Type", "application/json"}, {"xi-api-key", key}};
}

// Fails before any request is built when no key is set; both speech and cloning start here.
Result<std::string> elevenKey() {
  std::string key = ttsKey("elevenlabs");
  if (key.empty()) return fail("no ElevenLabs API key (API Keys page)");
  return key;
}

}  // namespace

// Trailing slashes go because callers append paths that begin with one. A missing provider, an
// empty address or one made only of slashes falls back to the built-in root.
std::string elevenBase() {
  auto provider = providerByID("elevenlabs");
  std::string base = provider ? provider->BaseURL : std::string();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base.empty() ? std::string(kElevenLabsRoot) : base;
}

// Without a tone the body holds only text and model, which leaves the voice's own settings in
// force.
Json elevenLabsBody(const std::string& text, const toneDef* tone, const std::string& model) {
  Json body = {{"text", text}, {"model_id", model}};
  if (!tone) return body;
  // The model name chooses how a tone is expressed: as numeric settings here, or as a tag in the
  // text for names containing "v3".
  if (model.find("v3") == std::string::npos) {
    // Only the rate is clamped: 1.5 is sent as 1.2, and 0.5 as 0.7.
    body["voice_settings"] = {{"stability", tone->Stability},
                              {"similarity_boost", 0.8},
                              {"style", tone->Style},
                              {"use_speaker_boost", true},
                              {"speed", std::clamp(tone->Rate, 0.7, 1.2)}};
  } else {
    // v3 models take the delivery as an audio tag in the text.
    std::string tag = tone->Direction.substr(0, tone->Direction.find(','));
    // Only the part of Direction before its first comma becomes the tag, so "whispering, slow"
    // gives "[whispering] " before the text; without a comma the whole Direction is used.
    body["text"] = "[" + tag + "] " + text;
    // Stability is reduced to two steps: 0.3 sends 0.0, while 0.35 and above send 0.5. Style and
    // rate are not sent on this branch.
    body["voice_settings"] = {{"stability", tone->Stability < 0.35 ? 0.0 : 0.5}, {"similarity_boost", 0.8}};
  }
  return body;
}

// Joins per-character times into words, split at blanks. "Hi yo" with H from 0.0, i until 0.2, y
// from 0.3 and o until 0.5 gives Hi 0.0-0.2 and yo 0.3-0.5. A missing list gives no words.
std::vector<WordTime> wordsFromCharacters(const Json& alignment) {
  std::vector<WordTime> words;
  auto list = [&](const char* name) -> const Json* {
    return alignment.is_object() && alignment.contains(name) && alignment[name].is_array() ? &alignment[name] : nullptr;
  };
  const Json* chars = list("characters");
  const Json* starts = list("character_start_times_seconds");
  const Json* ends = list("character_end_times_seconds");
  if (!chars || !starts || !ends) return words;
  // The shortest list sets the count, so lists of unequal length are never read past their end.
  std::size_t n = std::min({chars->size(), starts->size(), ends->size()});
  std::optional<WordTime> open;
  for (std::size_t i = 0; i < n; ++i) {
    std::string c = (*chars)[i].is_string() ? (*chars)[i].get<std::string>() : std::string();
    double start = (*starts)[i].is_number() ? (*starts)[i].get<double>() : 0;
    double end = (*ends)[i].is_number() ? (*ends)[i].get<double>() : 0;
    // A blank closes the open word; leading or repeated blanks find none open and add nothing.
    if (trimSpace(c).empty()) {
      if (open) words.push_back(std::move(*open));
      open.reset();
      continue;
    }
    if (!open) {
      open.emplace();
      open->Start = start;
    }
    open->Text += c;
    // Moves with every character, so the last one sets the word's end.
    open->End = end;
  }
  if (open) words.push_back(std::move(*open));
  return words;
}

Result<PCM> elevenLabsTimed(const std::string& key, const std::string& voice, const Json& body) {
  platform::HttpRequest request;
  request.method = "POST";
  request.url =
      elevenBase() + "/text-to-speech/" + escapePathSegment(voice) + "/with-timestamps?output_format=pcm_22050";
  request.headers = elevenHeaders(key);
  request.body = body.dump();
  auto reply = TRY(engineRequest(std::move(request), key));
  // Parsing without exceptions turns a malformed reply into a non-object, which ends in the "no
  // timed audio" error below.
  Json answer = Json::parse(reply, nullptr, false);
  std::string audio;
  if (answer.is_object() && answer.contains("audio_base64") && answer["audio_base64"].is_string())
    audio = answer["audio_base64"].get<std::string>();
  if (audio.empty()) return fail("ElevenLabs returned no timed audio");
  auto bytes = TRY(base64Decode(audio));
  PCM pcm = pcmFromRaw(bytes, kElevenLabsRate);
  // The word times are optional: without an alignment the sound is still returned.
  if (answer.contains("alignment")) pcm.Words = wordsFromCharacters(answer["alignment"]);
  return pcm;
}

// Tries the timed request first when visemes are on and falls back to the plain one, which returns
// raw samples without word times. Both send the same body.
Result<PCM> elevenLabsSpeech(const std::string& text, const std::string& voice, const toneDef* tone,
                             const Config& config) {
  std::string key = TRY(elevenKey());
  std::string voiceID = voice.empty() ? elevenLabsVoices(true).front() : voice;
  std::string model = config.ElevenlabsModel.empty() ? std::string("eleven_flash_v2_5") : config.ElevenlabsModel;
  Json body = elevenLabsBody(text, tone, model);
  if (config.Visemes) {
    // The error text decides what follows: "HTTP 401" is returned at once, while "HTTP 503" or a
    // reply without audio goes on to the plain request.
    auto timed = elevenLabsTimed(key, voiceID, body);
    if (timed) return timed;
    // A refused request is refused the same way without timings; a server or network fault may not be.
    if (timed.error().message.find("HTTP 4") != std::string::npos) return timed;
  }
  platform::HttpRequest request;
  request.method = "POST";
  request.url = elevenBase() + "/text-to-speech/" + escapePathSegment(voiceID) + "?output_format=pcm_22050";
  request.headers = elevenHeaders(key);
  request.body = body.dump();
  auto reply = TRY(engineRequest(std::move(request), key));
  return pcmFromRaw(reply, kElevenLabsRate);
}

Result<std::string> elevenClone(const std::string& name, const std::vector<std::string>& files) {
  std::string key = TRY(elevenKey());
  // Two random numbers make it very unlikely that the boundary occurs inside the audio bytes,
  // where it would cut a part short.
  std::string boundary = fmt::format("corvane{:016x}{:016x}", rng().next(), rng().next());
  std::string form;
  auto field = [&](std::string_view fieldName, std::string_view value) {
    form +=
        fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n{}\r\n", boundary, fieldName, value);
  };
  field("name", name);
  field("description", "Cloned by Corvane from GTA VI reference audio");
  field("remove_background_noise", "true");
  std::size_t sent = 0;
  for (const auto& path : files) {
    // Counts files actually added, so unreadable ones use up no place: ten paths with three
    // unreadable send seven.
    if (sent == kMostCloneFiles) break;
    auto bytes = platform::readWholeFile(path);
    if (!bytes) continue;
    std::string base = std::filesystem::path(path).filename().string();
    // A quote or line break in a file name would end the header early.
    std::erase_if(base, [](char c) { return c == '"' || c == '\r' || c == '\n'; });
    form += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"files\"; filename=\"{}\"\r\n"
                        "Content-Type: application/octet-stream\r\n\r\n",
                        boundary, base);
    form += *bytes;
    form += "\r\n";
    ++sent;
  }
  if (sent == 0) return fail("no reference files");
  // The two dashes after the boundary mark the end of the whole form.
  form += "--" + boundary + "--\r\n";

  // Made only once there is something to send, so a missing key or no readable file leaves no call
  // record.
  ai::AICall call = voiceCloneCall("elevenlabs", name, fmt::format("{} files", sent));
  platform::HttpRequest request;
  request.method = "POST";
  request.url = elevenBase() + "/voices/add";
  request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}, {"xi-api-key", key}};
  request.body = std::move(form);
  request.maxBody = kCloneReplyLimit;
  request.timeout = engineLimits().timeout;
  auto answer = platform::httpSend(request);
  if (!answer) {
    // The key is taken out before the message is recorded or returned, as either could show it.
    answer.error().message = ai::withoutKey(answer.error().message, key);
    call.Error = answer.error().message;
    ai::recordCall(call);
    return std::unexpected(answer.error());
  }
  call.Status = answer->status;
  // Cleaned before parsing, since the body also goes into the error text below.
  answer->body = ai::withoutKey(answer->body, key);
  Json reply = Json::parse(answer->body, nullptr, false);
  std::string id = reply.is_object() && reply.contains("voice_id") && reply["voice_id"].is_string()
                       ? reply["voice_id"].get<std::string>()
                       : std::string();
  // Success needs both a 2xx status and a voice id; a 200 without an id is recorded and returned
  // as a failure.
  if (answer->status >= 200 && answer->status <= 299 && !id.empty()) {
    call.Response = id;
    ai::recordCall(call);
    return id;
  }
  call.Error = httpStatusError(answer->status, answer->body);
  ai::recordCall(call);
  return fail(call.Error);
}

}  // namespace corvane::speech
