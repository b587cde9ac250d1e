#pragma once
// The model test server: a local stand-in for the language-model services the program talks to, for
// tests and for trying the program without accounts. It listens on 127.0.0.1 on a free port and speaks
// the wire formats of the real services:
//
//   OpenAI-compatible   POST .../chat/completions (also "stream": true as server-sent events),
//                       GET .../models, POST .../embeddings
//   as OpenRouter       any path under /openrouter: usage carries "cost" when asked for
//   as DeepSeek         any path under /deepseek: usage carries "prompt_cache_hit_tokens"
//   Google Gemini       POST .../models/<model>:generateContent, :embedContent, :batchEmbedContents,
//                       GET .../v1beta/models
//   Ollama              POST .../api/chat, GET .../api/tags, POST .../api/pull, POST .../api/embeddings,
//                       POST .../api/embed (chat and pull stream JSON lines unless "stream" is false)
//   Decisions API       POST .../decisions
//   Speech              POST .../audio/speech (OpenAI-compatible, a WAV), .../text-to-speech/<voice>[/with-timestamps]
//                       (ElevenLabs), .../tts/v1/voice (Inworld), and Gemini generateContent asking for AUDIO:
//                       real speech from espeak-ng (speech_answers.h)
//   Transcription       POST .../audio/transcriptions (OpenAI-compatible multipart form): the words heard by
//                       Debian's pocketsphinx (transcription.h)
//   Account voices      Inworld .../voices/v1/voices (GET), :design, :clone, /<id>:publish, DELETE /<id>;
//                       ElevenLabs .../text-to-voice/design, .../text-to-voice, .../voices/add, GET .../v1/voices
//                       and .../v2/voices, DELETE .../v1/voices/<id>: kept while the server runs (voice_account.h)
//
// What it answers comes from a script, a JSON object {"rules": [...], "models": [...]}. The first rule
// that matches a request decides the answer; without one the server answers normally with the reply
// "Hello from the model test server.". A rule matches on any of:
//   "api"    chat, models, embeddings, gemini, gemini_embed, gemini_models, ollama_chat, ollama_tags,
//            ollama_pull, ollama_embeddings, decisions, openai_speech, elevenlabs_speech, elevenlabs_timed,
//            inworld_speech, transcription, and the account calls inworld_design, inworld_publish, inworld_clone,
//            inworld_voices, inworld_delete, elevenlabs_design, elevenlabs_create, elevenlabs_clone,
//            elevenlabs_voices, elevenlabs_delete
//   "path"   regular expression searched in the path;   "match" regular expression searched in the body
//   "model"  the request's model, exactly;                "times" how many requests it may still answer
// and answers with any of:
//   "reply" the text (chat kinds) | "echo": true, the last message's text | "pad_to" bytes of reply
//   "status", "headers", "delay_ms" (before the headers), "drop": true (close without an answer),
//   "hold" a name: the answer waits until release(name) (or POST /_control/release {"hold": name}), at most
//   60 s; a released name stays released until a reset
//   "clip" (speech kinds): exact audio in place of espeak-ng's, {"rate" (24000), "seconds" or "samples",
//   "amplitude" (8000), "hz" (220; 0: a steady level at amplitude)} (speech_answers.h)
//   "body" a raw body in place of the generated one | "malformed": true (the generated body cut short)
//   "usage" members merged into the usage object | "choice", "confidence", "probabilities" (decisions)
//   "models" (model lists) | "dims" (embedding length, 8 by default)
//
// Every request but HEAD is recorded (method, target, headers, body) for the test to inspect; HEAD
// requests (a client's connection warm-up) and accepted connections are only counted. Control routes, for
// tests in other processes: GET /_control/requests, POST /_control/script (replace), POST
// /_control/rules (append one rule or a list), POST /_control/release {"hold": name}, POST
// /_control/reset (no rules, no records, no releases).
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::tools {

using Json = nlohmann::ordered_json;

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // without the query
  std::string api;     // the kind recognised, empty for none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (ASCII case ignored); empty when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  // The body parsed as JSON; null when it is not JSON.
  Json json() const;
  Json toJson() const;
};

class ModelServer {
 public:
  // Starts listening on 127.0.0.1 (port 0: any free port) with the given script.
  explicit ModelServer(Json script = Json::object(), unsigned short port = 0);
  ~ModelServer();
  ModelServer(const ModelServer&) = delete;
  ModelServer& operator=(const ModelServer&) = delete;

  unsigned short port() const;
  // "http://127.0.0.1:<port>" followed by prefix (for example "/v1").
  std::string url(std::string_view prefix = "") const;

  void setScript(Json script);
  void addRule(Json rule);
  // Copies of the requests so far, oldest first.
  std::vector<RecordedRequest> requests() const;
  std::size_t requestCount() const;
  void clearRequests();
  // Connections accepted so far, and HEAD requests answered so far.
  int connectionCount() const;
  int headCount() const;
  // The most requests of that kind answered at once so far (a rule's "delay_ms" holds them open).
  int mostAtOnce(std::string_view api) const;
  // Lets the answers held under that name go out, now and from now on (a rule's "hold"). Any thread.
  void release(std::string_view hold);
  // When the newest answer of that kind started to go out (after its delay or hold); nothing before the
  // first. Any thread.
  std::optional<std::chrono::steady_clock::time_point> answerStarted(std::string_view api) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace corvane::tools
