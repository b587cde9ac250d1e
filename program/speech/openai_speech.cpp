// The OpenAI speech protocol: OpenAI itself, a local Kokoro server or any endpoint that speaks it.
#include <algorithm>

#include "program/ai/roles.h"
#include "program/base/text.h"
#include "program/speech/engine_http.h"
#include "program/speech/engines.h"
#include "program/speech/wav.h"

namespace corvane::speech {
namespace {

// Strips each trailing slash, so a base ending in "/v1/" or "/v1//" still joins "/audio/speech"
// with a single slash. An empty string comes back empty.
std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

// An empty voice falls back to "alloy" so the member is never blank. The model name is lower-cased
// before the search, so "GPT-4o-mini-tts" also gets instructions, and a null tone leaves them out.
Json openAISpeechBody(const std::string& text, const std::string& voice, const toneDef* tone, const Config& config) {
  Json body = {{"model", config.TTSModel},
               {"input", text},
               {"voice", voice.empty() ? std::string("alloy") : voice},
               {"response_format", "wav"}};
  // Only the gpt-4o speech models read delivery instructions; others refuse unknown members.
  if (tone && lowerAscii(config.TTSModel).find("gpt-4o") != std::string::npos)
    body["instructions"] = std::string(kOpenAIInstructions) + tone->Direction +
                           ". Never bright, chirpy or customer-service cheerful unless that is the delivery.";
  return body;
}

Result<PCM> openAISpeech(const std::string& text, const std::string& voice, const toneDef* tone, const Config& config) {
  const Provider* provider = nullptr;
  // The first provider with the configured ID wins. The pointer refers into config, so config must
  // outlive this call.
  for (const auto& p : config.Providers)
    if (p.ID == config.TTSProvider) {
      provider = &p;
      break;
    }
  if (!provider) return fail("unknown TTS provider " + config.TTSProvider);
  // Only a provider marked as needing a key is refused without one; the others go on and send no
  // Authorization header.
  if (provider->NeedKey && provider->APIKey.empty()) return fail("no API key for " + provider->Name);
  std::string key = ai::cleanKey(provider->APIKey);
  platform::HttpRequest request;
  request.method = "POST";
  request.url = withoutTrailingSlash(provider->BaseURL) + "/audio/speech";
  request.headers.push_back({"Content-Type", "application/json"});
  if (!key.empty()) request.headers.push_back({"Authorization", "Bearer " + key});
  request.body = openAISpeechBody(text, voice, tone, config).dump();
  // A failed request returns its error here, so parseWAV sees only the reply of a successful one.
  auto reply = TRY(engineRequest(std::move(request), key));
  return parseWAV(reply);
}

}  // namespace corvane::speech
