#pragma once
// The hosted speech engines behind the dispatch: OpenAI-compatible speech, ElevenLabs, Inworld and
// Gemini. Each call builds its request from the configuration copy it is given, goes over the
// program's one HTTP client (90 s), keeps no state and retries nothing but what its comment says. Any
// task.
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/http_client.h"
#include "program/base/jsonfields.h"
#include "program/config/config.h"
#include "program/speech/pcm.h"
#include "program/speech/tone.h"

namespace corvane::speech {

// ---- OpenAI-compatible speech (OpenAI, Kokoro, any server of that protocol) ----
inline constexpr std::string_view kOpenAIInstructions =
    "A street-level Vice City local in GTA VI, talking, not performing. Delivery: ";
// The provider tts_provider names, POST <base>/audio/speech, a WAV reply.
Result<PCM> openAISpeech(const std::string& text, const std::string& voice, const toneDef* tone, const Config& config);
Json openAISpeechBody(const std::string& text, const std::string& voice, const toneDef* tone, const Config& config);

// ---- ElevenLabs ----
inline constexpr std::string_view kElevenLabsRoot = "https://api.elevenlabs.io/v1";
inline constexpr int kElevenLabsRate = 22050;
// The timed request first when visemes are on (word timings), the plain one after a failure that is
// not a 4xx.
Result<PCM> elevenLabsSpeech(const std::string& text, const std::string& voice, const toneDef* tone,
                             const Config& config);
Json elevenLabsBody(const std::string& text, const toneDef* tone, const std::string& model);
Result<PCM> elevenLabsTimed(const std::string& key, const std::string& voice, const Json& body);
// Word timings from per-character times (the shortest of the three lists bounds the walk).
std::vector<WordTime> wordsFromCharacters(const Json& alignment);
// The "elevenlabs" provider's base URL, else the public API.
std::string elevenBase();
// Instant voice cloning from up to 8 reference files; one call record.
Result<std::string> elevenClone(const std::string& name, const std::vector<std::string>& files);

// ---- Inworld ----
inline constexpr std::string_view kInworldRoot = "https://api.inworld.ai";
inline constexpr int kInworldRate = 24000;
Result<PCM> inworldSpeech(const std::string& text, const std::string& voice, const toneDef* tone, const Config& config);
Json inworldBody(const std::string& text, const std::string& voice, const toneDef* tone, const Config& config);
// The audio, words and visemes of a speech reply.
Result<PCM> inworldAudio(std::string_view reply);
Result<std::string> inworldPost(const std::string& path, const Json& value);
Result<std::string> inworldGet(const std::string& path);
// One request with Inworld's authorisation (the key as the user pasted it, "Basic " added when missing),
// the answer read up to limit bytes; "no Inworld API key (API Keys page)" without a key.
Result<std::string> inworldSend(platform::HttpRequest request, std::size_t limit);
std::string inworldBase();
// "Basic " + key unless the key already has it.
std::string inworldAuthorization(std::string_view key);
// The id of the account voice with that display name; empty when none.
Result<std::string> inworldFindVoice(const std::string& name);
// Instant cloning from reference recordings (3 to 15 s joined); one call record.
Result<std::string> inworldClone(const std::string& name, const std::vector<std::string>& files);

// ---- Gemini ----
inline constexpr std::string_view kGeminiRoot = "https://generativelanguage.googleapis.com/v1beta";
struct GeminiVoice {
  std::string_view name;
  std::string_view desc;
  bool male;
};
// The 30 prebuilt voices in table order, and the built-in models (the first is the default).
const std::vector<GeminiVoice>& geminiVoices();
const std::vector<std::string>& geminiModels();
bool geminiVoiceOK(std::string_view name);
std::vector<std::string> geminiPool(bool male, const Config& config);
std::string geminiStyle(const toneDef* tone, const Config& config);
std::string geminiModel(const Config& config);
Result<PCM> geminiSpeech(const std::string& text, const std::string& voice, const toneDef* tone, const Config& config);
Result<PCM> geminiSpeechStyle(const std::string& text, const std::string& voice, const std::string& style,
                              const Config& config);
Result<PCM> geminiGenerate(const std::string& key, const std::string& model, const std::string& text,
                           const std::string& voice, bool styled, const std::string& style, const Config& config);
Json geminiBody(const std::string& text, const std::string& voice, bool styled, const std::string& style,
                const Config& config);
// Audio from inline data: a WAV file, else raw samples at the MIME type's "rate=" (24,000 when none).
Result<PCM> geminiAudio(std::string_view bytes, std::string_view mimeType);

}  // namespace corvane::speech
