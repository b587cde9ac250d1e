#pragma once
// The speech endpoints of the model test server: real audio made with espeak-ng in each engine's wire
// format (OpenAI-compatible WAV, ElevenLabs raw samples and timed JSON, Inworld JSON with word timings
// and visemes, Gemini inline audio), the voice lists and clone answers, and each service's error form.
#include <string>

#include "tools/model-server/answers.h"

namespace corvane::tools {

// The speech API kind of a request ("openai_speech", "elevenlabs_speech", "elevenlabs_timed",
// "inworld_speech", or one of the account calls of voice_account.h), or empty.
std::string speechApiOf(std::string_view method, std::string_view path);

// Whether a Gemini generateContent request asks for audio.
bool wantsAudio(const Json& request);

// Fills the answer of a successful speech request (not an account call). Rule members: "clip" (exact
// audio in place of espeak-ng's speech: {"rate", "seconds" or "samples", "amplitude", "hz"}, a tone of hz
// or with hz 0 a steady level, in every kind's format), "bad_base64" (the audio field is not base64),
// "no_audio" (the audio field is empty), "raw" (Inworld: raw samples instead of a WAV), "finish_reason"
// (Gemini: no audio, that reason).
void speechAnswer(const RecordedRequest& request, const Json& body, const Json& rule, Answer& answer);

// Standard base64 with padding.
std::string base64Of(std::string_view bytes);

// The error body of a speech API in that service's form.
std::string speechErrorBody(const std::string& api, int status, const std::string& message);

}  // namespace corvane::tools
