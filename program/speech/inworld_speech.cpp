// Inworld: speech with tone tags, word timings and visemes, and the small client voice identity uses
// (authorised requests, finding and cloning account voices).
#include <fmt/format.h>

#include "program/ai/calllog.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/base/timestamp.h"
#include "program/speech/engine_http.h"
#include "program/speech/engines.h"
#include "program/speech/synth.h"
#include "program/speech/voices_port.h"
#include "program/speech/wav.h"

namespace corvane::speech {
namespace {

// 8u << 20 is 8,388,608 bytes; it caps what inworldGet reads, while inworldPost uses
// kSpeechReplyLimit.
constexpr std::size_t kListReplyLimit = 8u << 20;

// Gives null both when j isn't an object and when the name is missing, so a reply that failed to
// parse can be passed in unchecked. The pointer looks into j and is good only while j lives
// unchanged.
const Json* member(const Json& j, const char* name) { return j.is_object() && j.contains(name) ? &j[name] : nullptr; }

// A missing member and one that isn't a string both come back as "", so callers test for emptiness
// alone.
std::string textMember(const Json& j, const char* name) {
  const Json* m = member(j, name);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

}  // namespace

// The shared last step of inworldPost and inworldGet: it adds the authorisation to a request that
// is otherwise complete. Without a key it fails before anything is sent.
Result<std::string> inworldSend(platform::HttpRequest request, std::size_t limit) {
  std::string key = ttsKey("inworld");
  if (key.empty()) return fail("no Inworld API key (API Keys page)");
  // Key cleaning drops blanks, which would glue a pasted "Basic " scheme to the key itself.
  if (auto provider = providerByID("inworld"); provider && trimSpace(provider->APIKey).starts_with("Basic "))
    key = "Basic " + std::string(trimSpace(trimSpace(provider->APIKey).substr(6)));
  request.headers.push_back({"Authorization", inworldAuthorization(key)});
  // A view into key, so key must stay alive until engineRequest returns. The scheme is taken off
  // so that the secret handed over is the bare key.
  std::string_view secret = key;
  if (secret.starts_with("Basic ")) secret.remove_prefix(6);
  return engineRequest(std::move(request), secret, limit);
}

// Keeps the scheme from being doubled: "abc" becomes "Basic abc", and "Basic abc" stays as it is.
std::string inworldAuthorization(std::string_view key) {
  return key.starts_with("Basic ") ? std::string(key) : "Basic " + std::string(key);
}

// Paths given to inworldPost and inworldGet begin with a slash, so trailing ones are dropped here.
// Emptiness is tested after that, which makes a setting of only slashes fall back to kInworldRoot
// too.
std::string inworldBase() {
  auto provider = providerByID("inworld");
  std::string base = provider ? provider->BaseURL : std::string();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base.empty() ? std::string(kInworldRoot) : base;
}

Result<std::string> inworldPost(const std::string& path, const Json& value) {
  platform::HttpRequest request;
  request.method = "POST";
  request.url = inworldBase() + path;
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = value.dump();
  return inworldSend(std::move(request), kSpeechReplyLimit);
}

Result<std::string> inworldGet(const std::string& path) {
  platform::HttpRequest request;
  request.url = inworldBase() + path;
  return inworldSend(std::move(request), kListReplyLimit);
}

// A null tone means plain speech: the text goes out untouched and at the normal rate.
Json inworldBody(const std::string& text, const std::string& voice, const toneDef* tone, const Config& config) {
  Json audio = {{"audioEncoding", "LINEAR16"}, {"sampleRateHertz", kInworldRate}};
  std::string said = text;
  if (tone) {
    // The tag goes in front of the text with one space: tag "[sad]" and text "Go away" make "[sad]
    // Go away".
    if (!tone->Inworld.empty()) said = tone->Inworld + " " + text;
    // A rate of 0 or 1 sends no speakingRate at all, while 1.2 is sent as it is.
    if (tone->Rate > 0 && tone->Rate != 1) audio["speakingRate"] = tone->Rate;
  }
  // An empty voice takes the first entry of inworldVoices(true), so that list must not be empty.
  Json body = {{"text", said},
               {"voiceId", voice.empty() ? inworldVoices(true).front() : voice},
               {"modelId", config.InworldModel.empty() ? std::string("inworld-tts-2-flash") : config.InworldModel},
               {"audioConfig", audio}};
  // Word timings are requested only with visemes on; inworldAudio copes with a reply that has
  // none.
  if (config.Visemes) body["timestampType"] = "WORD";
  return body;
}

// Parsing doesn't throw: malformed JSON becomes a value that is no object, yields no audioContent
// and ends in the "no audio" error.
Result<PCM> inworldAudio(std::string_view reply) {
  Json answer = Json::parse(reply, nullptr, false);
  std::string content = textMember(answer, "audioContent");
  if (content.empty()) return fail("Inworld returned no audio");
  std::string bytes = TRY(base64Decode(content));
  PCM pcm;
  // The audio may come as a WAV file or as bare samples. Bare samples carry no rate of their own,
  // so they are taken to be at kInworldRate, the rate inworldBody asked for.
  if (bytes.size() > 12 && bytes.starts_with("RIFF")) pcm = TRY(parseWAV(bytes));
  else pcm = pcmFromRaw(bytes, kInworldRate);

  const Json* info = member(answer, "timestampInfo");
  const Json* alignment = info ? member(*info, "wordAlignment") : nullptr;
  // From here on missing or misshapen timings are no error: the audio is returned without them.
  if (!alignment) return pcm;
  const Json* words = member(*alignment, "words");
  const Json* starts = member(*alignment, "wordStartTimeSeconds");
  const Json* ends = member(*alignment, "wordEndTimeSeconds");
  if (!words || !starts || !ends || !words->is_array() || !starts->is_array() || !ends->is_array()) return pcm;
  // Stops at the shortest of the three arrays: 5 words with 5 starts and 4 ends give 4 entries.
  for (std::size_t i = 0; i < words->size() && i < starts->size() && i < ends->size(); ++i) {
    WordTime w;
    // An odd value becomes "" or 0 instead of being skipped, because wordIndex below counts
    // positions in this list and a gap would shift the visemes to the wrong words.
    w.Text = (*words)[i].is_string() ? (*words)[i].get<std::string>() : std::string();
    w.Start = (*starts)[i].is_number() ? (*starts)[i].get<double>() : 0;
    w.End = (*ends)[i].is_number() ? (*ends)[i].get<double>() : 0;
    pcm.Words.push_back(std::move(w));
  }
  if (const Json* details = member(*alignment, "phoneticDetails"); details && details->is_array()) {
    for (const auto& detail : *details) {
      const Json* index = member(detail, "wordIndex");
      if (!index || !index->is_number_integer()) continue;
      auto at = index->get<std::int64_t>();
      // Checked while still signed, before the cast to an index: with 4 words, -1 and 4 are both
      // dropped and 3 is the last one accepted.
      if (at < 0 || at >= static_cast<std::int64_t>(pcm.Words.size())) continue;
      const Json* phones = member(detail, "phones");
      if (!phones || !phones->is_array()) continue;
      for (const auto& phone : *phones)
        if (std::string symbol = textMember(phone, "visemeSymbol"); !symbol.empty())
          pcm.Words[static_cast<std::size_t>(at)].Visemes.push_back(std::move(symbol));
    }
  }
  return pcm;
}

Result<PCM> inworldSpeech(const std::string& text, const std::string& voice, const toneDef* tone,
                          const Config& config) {
  auto reply = TRY(inworldPost("/tts/v1/voice", inworldBody(text, voice, tone, config)));
  return inworldAudio(reply);
}

// An error means the request failed; an empty string means no voice matched, which includes a
// reply without a voices array. The name must match exactly, and the first match with an id wins.
Result<std::string> inworldFindVoice(const std::string& name) {
  auto reply = TRY(inworldGet("/voices/v1/voices"));
  Json answer = Json::parse(reply, nullptr, false);
  const Json* voices = member(answer, "voices");
  if (!voices || !voices->is_array()) return std::string();
  for (const auto& v : *voices) {
    std::string id = textMember(v, "voiceId");
    if (textMember(v, "displayName") == name && !id.empty()) return id;
  }
  return std::string();
}

Result<std::string> inworldClone(const std::string& name, const std::vector<std::string>& files) {
  auto reference = TRY(portOf<VoicesPort>()->referenceWAV(files, 15.0));
  double seconds = reference.second;
  // Refused before any request is made: 2.9 s fails here, 3.0 s is sent.
  if (seconds < 3.0) return fail(fmt::format("only {:.1f} s of reference audio (Inworld needs 5-15 s)", seconds));
  Json body = {{"displayName", name},
               {"langCode", "EN_US"},
               {"description", "Cloned by Corvane from GTA VI reference audio"},
               {"voiceSamples", Json::array({{{"audioData", base64Encode(reference.first)}}})},
               {"audioProcessingConfig", {{"removeBackgroundNoise", true}}}};
  // Not wrapped in TRY, since a failed clone must still reach ai::recordCall before the error is
  // returned.
  auto reply = inworldPost("/voices/v1/voices:clone", body);
  ai::AICall call = voiceCloneCall("inworld", name, fmt::format("{:.1f} s reference", seconds));
  if (!reply) {
    std::string error = reply.error().message;
    // The refusal is recognised by its wording, so a change to how engineRequest phrases HTTP
    // errors would lose the hint about key access.
    if (error.find("access level") != std::string::npos || error.find("HTTP 403") != std::string::npos)
      error = "your Inworld API key can't create voices (it needs Write access to voices: make a key with "
              "read/write access in the Inworld Portal, API Keys). " +
              error;
    call.Error = error;
    ai::recordCall(call);
    return fail(error);
  }
  Json answer = Json::parse(*reply, nullptr, false);
  std::string id;
  // The id is accepted inside "voice" or at the top level of the reply, the nested one first.
  if (const Json* voice = member(answer, "voice")) id = textMember(*voice, "voiceId");
  if (id.empty()) id = textMember(answer, "voiceId");
  // Recorded before the id is checked, so a reply without an id also leaves a record, with an
  // empty response.
  call.Response = id;
  call.Status = 200;
  ai::recordCall(call);
  if (id.empty()) return fail(fmt::format("Inworld didn't return a voice id: {}", truncate(*reply, 200)));
  return id;
}

}  // namespace corvane::speech
