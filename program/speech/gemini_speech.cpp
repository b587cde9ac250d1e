// Gemini speech generation (generateContent with audio out) and the table of its prebuilt voices.
#include <algorithm>
#include <charconv>

#include "program/base/text.h"
#include "program/speech/engine_http.h"
#include "program/speech/engines.h"
#include "program/speech/synth.h"
#include "program/speech/wav.h"

namespace corvane::speech {
namespace {

// The size test must come first: std::equal reads as many characters from b as a has. The casts
// are there because tolower is undefined for negative char values.
bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Gives null for a missing name and also for a value that is not an object, so a reply of
// unexpected shape is skipped instead of throwing. The pointer refers into j and is valid only as
// long as j is.
const Json* member(const Json& j, const char* name) { return j.is_object() && j.contains(name) ? &j[name] : nullptr; }

// The first "gemini_tts" provider decides, even when its URL is blank, which then means the public
// API. Trailing slashes go because geminiGenerate appends "/models/" itself.
std::string geminiBase(const Config& config) {
  std::string base;
  for (const auto& p : config.Providers)
    if (p.ID == "gemini_tts") {
      base = std::string(trimSpace(p.BaseURL));
      break;
    }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base.empty() ? std::string(kGeminiRoot) : base;
}

}  // namespace

// Order matters: geminiSpeechStyle falls back to the first entry, and geminiPool keeps this order
// when it fills a pool from the table.
const std::vector<GeminiVoice>& geminiVoices() {
  static const std::vector<GeminiVoice> voices = {{"Puck", "Upbeat", true},
                                                  {"Charon", "Informative", true},
                                                  {"Fenrir", "Excitable", true},
                                                  {"Orus", "Firm", true},
                                                  {"Enceladus", "Breathy", true},
                                                  {"Iapetus", "Clear", true},
                                                  {"Umbriel", "Easy-going", true},
                                                  {"Algieba", "Smooth", true},
                                                  {"Algenib", "Gravelly", true},
                                                  {"Rasalgethi", "Informative", true},
                                                  {"Alnilam", "Firm", true},
                                                  {"Schedar", "Even", true},
                                                  {"Achird", "Friendly", true},
                                                  {"Zubenelgenubi", "Casual", true},
                                                  {"Sadachbia", "Lively", true},
                                                  {"Sadaltager", "Knowledgeable", true},
                                                  {"Zephyr", "Bright", false},
                                                  {"Kore", "Firm", false},
                                                  {"Leda", "Youthful", false},
                                                  {"Aoede", "Breezy", false},
                                                  {"Callirrhoe", "Easy-going", false},
                                                  {"Autonoe", "Bright", false},
                                                  {"Despina", "Smooth", false},
                                                  {"Erinome", "Clear", false},
                                                  {"Laomedeia", "Upbeat", false},
                                                  {"Achernar", "Soft", false},
                                                  {"Gacrux", "Mature", false},
                                                  {"Pulcherrima", "Forward", false},
                                                  {"Sulafat", "Warm", false},
                                                  {"Vindemiatrix", "Gentle", false}};
  return voices;
}

const std::vector<std::string>& geminiModels() {
  static const std::vector<std::string> models = {"gemini-3.8-flash-tts", "gemini-3.8-flash-lite-tts",
                                                  "gemini-3.1-flash-tts-preview", "gemini-2.5-pro-preview-tts"};
  return models;
}

// Names starting with "voice_" pass without a lookup, since the table holds prebuilt voices only.
// Other names match whatever their case, so " puck " is accepted.
bool geminiVoiceOK(std::string_view name) {
  name = trimSpace(name);
  if (name.starts_with("voice_")) return true;
  return std::any_of(geminiVoices().begin(), geminiVoices().end(),
                     [&](const GeminiVoice& v) { return sameText(v.name, name); });
}

// Configured names that geminiVoiceOK refuses are dropped. If none is left, the table's voices of
// that sex are used, so the pool is never empty.
std::vector<std::string> geminiPool(bool male, const Config& config) {
  std::vector<std::string> pool;
  for (const auto& v : male ? config.GeminiMaleVoices : config.GeminiFemaleVoices)
    if (geminiVoiceOK(v)) pool.push_back(v);
  if (!pool.empty()) return pool;
  for (const auto& v : geminiVoices())
    if (v.male == male) pool.emplace_back(v.name);
  return pool;
}

std::string geminiStyle(const toneDef* tone, const Config& config) {
  std::string style(trimSpace(config.GeminiTTSStyle));
  // The parentheses make the separator a choice of its own: "warm" with direction "angry" gives
  // "warm; angry", and a blank configured style gives just "angry".
  if (tone && !tone->Direction.empty()) style += (style.empty() ? "" : "; ") + tone->Direction;
  return style;
}

std::string geminiModel(const Config& config) {
  std::string model(trimSpace(config.GeminiTTSModel));
  return model.empty() ? geminiModels().front() : model;
}

// Builds two request shapes. The styled one carries the direction as metadata beside the text and
// names the voice directly; the other ignores style altogether and names the voice in
// prebuiltVoiceConfig, so its caller must already have put any direction into text.
Json geminiBody(const std::string& text, const std::string& voice, bool styled, const std::string& style,
                const Config& config) {
  Json part = {{"text", text}};
  if (styled && !style.empty()) part["speech_metadata"] = {{"style", style}};
  Json voiceConfig = styled ? Json{{"voice", voice}} : Json{{"prebuiltVoiceConfig", {{"voiceName", voice}}}};
  Json speech = {{"voiceConfig", voiceConfig}};
  // Left out when blank, so that no empty language code is sent.
  if (auto lang = trimSpace(config.GeminiTTSLang); !lang.empty()) speech["languageCode"] = std::string(lang);
  return {{"contents", Json::array({{{"role", "user"}, {"parts", Json::array({part})}}})},
          {"generationConfig", {{"responseModalities", Json::array({"AUDIO"})}, {"speechConfig", speech}}}};
}

Result<PCM> geminiAudio(std::string_view bytes, std::string_view mimeType) {
  // A WAV header states its own rate, so the MIME type is not consulted for it.
  if (bytes.size() > 12 && bytes.starts_with("RIFF")) return parseWAV(bytes);
  int rate = 24000;
  if (auto at = mimeType.find("rate="); at != std::string_view::npos) {
    int value = 0;
    auto digits = mimeType.substr(at + 5);
    // Parsing stops at the first character that is not a digit: "rate=16000;channels=1" gives
    // 16000. A missing, zero, negative or overflowing number leaves 24000 in place.
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && value > 0) rate = value;
  }
  return pcmFromRaw(bytes, rate);
}

// Makes one request and returns the first audio found in the reply. Failures of the request or of
// the base64 decoding come back unchanged through TRY, which geminiSpeechStyle relies on to
// recognise a refused request.
Result<PCM> geminiGenerate(const std::string& key, const std::string& model, const std::string& text,
                           const std::string& voice, bool styled, const std::string& style, const Config& config) {
  platform::HttpRequest request;
  request.method = "POST";
  request.url = geminiBase(config) + "/models/" + model + ":generateContent";
  request.headers = {{"Content-Type", "application/json"}, {"x-goog-api-key", key}};
  request.body = geminiBody(text, voice, styled, style, config).dump();
  // The key goes along a second time so that engineRequest can take it out of error texts.
  auto reply = TRY(engineRequest(std::move(request), key));
  // The false argument turns off exceptions; a reply that cannot be parsed shows up as a discarded
  // value instead.
  Json answer = Json::parse(reply, nullptr, false);
  if (answer.is_discarded()) return fail("Gemini returned something that isn't JSON");
  const Json* candidates = member(answer, "candidates");
  if (candidates && candidates->is_array()) {
    for (const auto& candidate : *candidates) {
      const Json* content = member(candidate, "content");
      const Json* parts = content ? member(*content, "parts") : nullptr;
      if (parts && parts->is_array())
        for (const auto& p : *parts) {
          const Json* inline_ = member(p, "inlineData");
          const Json* data = inline_ ? member(*inline_, "data") : nullptr;
          // Parts without audio, such as text, are passed over until one holds data.
          if (!data || !data->is_string() || data->get_ref<const std::string&>().empty()) continue;
          auto bytes = TRY(base64Decode(data->get<std::string>()));
          const Json* mime = member(*inline_, "mimeType");
          // Only a view of bytes is passed on; the PCM is built before bytes goes out of scope.
          return geminiAudio(bytes, mime && mime->is_string() ? mime->get<std::string>() : std::string());
        }
      const Json* reason = member(candidate, "finishReason");
      std::string why = reason && reason->is_string() ? reason->get<std::string>() : std::string();
      // Reached only when the candidate held no audio. A reason other than "STOP" ends the search
      // at once and is shown to the user; "STOP" or no reason moves on to the next candidate.
      if (!why.empty() && why != "STOP") return fail("Gemini made no audio (" + why + ")");
    }
  }
  return fail("Gemini returned no audio");
}

Result<PCM> geminiSpeechStyle(const std::string& text, const std::string& voice, const std::string& style,
                              const Config& config) {
  // The key comes from ttsKey, not from the config argument, and is checked first so that nothing
  // is sent without one.
  std::string key = ttsKey("gemini_tts");
  if (key.empty()) return fail("no Gemini API key (Voices & Cloning > Gemini, or API Keys)");
  // An unknown voice becomes the table's first, Puck, so a mistyped name still speaks.
  std::string name = geminiVoiceOK(voice) ? voice : std::string(geminiVoices().front().name);
  std::string model = geminiModel(config);
  std::string said(trimSpace(text));
  // Text of nothing but spaces is refused here, before a request is spent on it.
  if (said.empty()) return fail("nothing to say");
  auto styled = geminiGenerate(key, model, said, name, true, style, config);
  // The match relies on the "HTTP 400" wording that httpStatusError produces; changing that text
  // would end the retry. Success and other errors, such as HTTP 429 or a timeout, are returned as
  // they are.
  if (styled || styled.error().message.find("HTTP 400") == std::string::npos) return styled;
  // A model that refuses style metadata still takes the direction as part of the prompt.
  std::string plain = style.empty() ? said : "Say it like this (" + style + "): " + said;
  // The second and last attempt. The style argument has no effect with styled false; the direction
  // travels in plain, for example "Say it like this (angry): Get out".
  return geminiGenerate(key, model, plain, name, false, style, config);
}

// Merges the configured style with the tone's direction first; a caller with a finished style uses
// geminiSpeechStyle directly.
Result<PCM> geminiSpeech(const std::string& text, const std::string& voice, const toneDef* tone, const Config& config) {
  return geminiSpeechStyle(text, voice, geminiStyle(tone, config), config);
}

}  // namespace corvane::speech
