/*
 * Makes the answers of a test server that imitates several model APIs. apiOf turns a method and
 * path into an API name, ruleMatches tells whether a scripted rule fits a recorded request, and
 * answerFor builds the answer from the request, the rule and the script. The helpers shape each
 * API's JSON, and a rule can replace the text, usage, status or whole body. Times are fixed and
 * embeddings are computed from the text alone, so the answers built here can be compared exactly.
 * Speech, transcription and voice account requests are handed on to their own functions.
 */
#include "tools/model-server/answers.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <regex>

#include "tools/model-server/speech_answers.h"
#include "tools/model-server/transcription.h"
#include "tools/model-server/voice_account.h"

namespace corvane::tools {
namespace {

constexpr const char* kDefaultReply = "Hello from the model test server.";
constexpr long long kCreated = 1'767'225'600;  // a fixed time keeps answers repeatable

bool endsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

// Message content is either a plain string or a list of parts. The "text" strings of the parts are
// joined with nothing between them, parts without one are skipped, and content of another type
// gives an empty text.
std::string textOf(const Json& content) {
  if (content.is_string()) return content.get<std::string>();
  std::string out;
  if (content.is_array())
    for (const auto& part : content)
      if (part.is_object() && part.contains("text") && part["text"].is_string()) out += part["text"].get<std::string>();
  return out;
}

// The text of the last message (OpenAI and Ollama "messages", Gemini "contents").
std::string lastText(const Json& request) {
  if (request.contains("messages") && request["messages"].is_array() && !request["messages"].empty()) {
    const auto& last = request["messages"].back();
    // A last message without "content" does not end the search: "contents" is tried next, and an
    // empty text is the final result.
    if (last.is_object() && last.contains("content")) return textOf(last["content"]);
  }
  if (request.contains("contents") && request["contents"].is_array() && !request["contents"].empty()) {
    const auto& last = request["contents"].back();
    if (last.is_object() && last.contains("parts")) return textOf(last["parts"]);
  }
  return {};
}

// Starts from the default reply; "echo" wins over "reply", and padding comes last so that it
// applies to whichever text was chosen.
std::string replyText(const Json& request, const Json& rule) {
  std::string text = kDefaultReply;
  if (rule.is_object()) {
    if (rule.value("echo", false)) text = lastText(request);
    else if (rule.contains("reply") && rule["reply"].is_string()) text = rule["reply"].get<std::string>();
    // Fills the text up with x to the wanted number of bytes and does not shorten a longer one.
    // The default reply has 33 bytes, so a "pad_to" of 40 adds seven. Negative or fractional
    // values are ignored.
    if (rule.contains("pad_to") && rule["pad_to"].is_number_unsigned()) {
      auto n = rule["pad_to"].get<std::size_t>();
      if (text.size() < n) text.append(n - text.size(), 'x');
    }
  }
  return text;
}

// Counts one token for every four bytes, and at least one: 33 bytes give 8, an empty text gives 1.
int tokensOf(std::size_t bytes) { return static_cast<int>(std::max<std::size_t>(1, bytes / 4)); }

// Copies the rule's usage fields over the computed ones and adds those that are new. Callers do
// this after their sums, so a total keeps its computed value unless the rule names it too.
void mergeUsage(Json& usage, const Json& rule) {
  if (rule.is_object() && rule.contains("usage") && rule["usage"].is_object())
    for (auto it = rule["usage"].begin(); it != rule["usage"].end(); ++it) usage[it.key()] = it.value();
}

std::string modelOf(const Json& request) {
  return request.is_object() && request.contains("model") && request["model"].is_string()
             ? request["model"].get<std::string>()
             : std::string();
}

// A list in the rule goes before the one in the script. If the chosen value is not an array the
// two default names are used, but an empty array stays empty, which lets a script show a server
// without models.
std::vector<std::string> modelList(const Json& rule, const Json& script) {
  const Json* list = nullptr;
  if (rule.is_object() && rule.contains("models")) list = &rule["models"];
  else if (script.is_object() && script.contains("models")) list = &script["models"];
  if (!list || !list->is_array()) return {"test-model-a", "test-model-b"};
  std::vector<std::string> out;
  for (const auto& m : *list)
    if (m.is_string()) out.push_back(m.get<std::string>());
  return out;
}

// The number is passed on as it is; embeddingOf brings it into range.
int dimsOf(const Json& rule) {
  if (rule.is_object() && rule.contains("dims") && rule["dims"].is_number_integer()) return rule["dims"].get<int>();
  return 8;
}

// Gives the error the shape that a client of this API expects to parse. An empty or unlisted API
// name gets the OpenAI shape, which is what the 404 for an unknown path relies on.
std::string errorBody(const std::string& api, int status, const std::string& message) {
  if (api.starts_with("elevenlabs") || api.starts_with("inworld") || api == "openai_speech" || api == "transcription")
    return speechErrorBody(api, status, message);
  if (api.starts_with("ollama")) return Json{{"error", message}}.dump();
  if (api.starts_with("gemini"))
    return Json{{"error", {{"code", status}, {"message", message}, {"status", "FAILED_PRECONDITION"}}}}.dump();
  return Json{{"error", {{"message", message}, {"type", "model_server_error"}, {"code", status}}}}.dump();
}

// Builds the complete, unstreamed chat completion. chatStream takes its text and usage from this
// same object, so both forms of an answer agree.
Json chatBody(const RecordedRequest& r, const Json& request, const Json& rule, const std::string& text) {
  Json usage = Json::object();
  // Measures the messages as JSON text, so quotes, keys and brackets count towards the prompt as
  // well.
  int prompt = tokensOf(request.contains("messages") ? request["messages"].dump().size() : 0);
  int completion = tokensOf(text.size());
  usage["prompt_tokens"] = prompt;
  usage["completion_tokens"] = completion;
  usage["total_tokens"] = prompt + completion;
  // The path prefix picks the provider's own usage fields. The cost appears only when the request
  // asked for it with usage.include; 100 tokens then cost 0.0001.
  if (r.path.starts_with("/openrouter")) {
    if (request.contains("usage") && request["usage"].is_object() && request["usage"].value("include", false))
      usage["cost"] = (prompt + completion) * 0.000001;
  } else if (r.path.starts_with("/deepseek")) {
    usage["prompt_cache_hit_tokens"] = 0;
    usage["prompt_cache_miss_tokens"] = prompt;
  } else {
    usage["prompt_tokens_details"] = {{"cached_tokens", 0}};
  }
  mergeUsage(usage, rule);
  Json choice = {{"index", 0},
                 {"message", {{"role", "assistant"}, {"content", text}, {"refusal", nullptr}}},
                 {"logprobs", nullptr},
                 {"finish_reason", "stop"}};
  return Json{{"id", "chatcmpl-modelserver"}, {"object", "chat.completion"},      {"created", kCreated},
              {"model", modelOf(request)},    {"choices", Json::array({choice})}, {"usage", usage}};
}

// Server-sent events of a streamed chat completion: a role chunk, the text in a few pieces, the end.
std::string chatStream(const Json& request, const Json& full) {
  const std::string text = full["choices"][0]["message"]["content"].get<std::string>();
  auto chunk = [&](Json delta, Json finish) {
    Json c = {
        {"id", "chatcmpl-modelserver"},
        {"object", "chat.completion.chunk"},
        {"created", kCreated},
        {"model", modelOf(request)},
        {"choices", Json::array({{{"index", 0}, {"delta", std::move(delta)}, {"finish_reason", std::move(finish)}}})}};
    return "data: " + c.dump() + "\n\n";
  };
  std::string out = chunk({{"role", "assistant"}, {"content", ""}}, nullptr);
  // A third of the length, rounded up, so the text goes out in at most three pieces: 33 bytes give
  // 11, 11 and 11, and 34 give 12, 12 and 10. The lower limit of 1 keeps the step from being zero.
  std::size_t step = std::max<std::size_t>(1, (text.size() + 2) / 3);
  for (std::size_t i = 0; i < text.size(); i += step) out += chunk({{"content", text.substr(i, step)}}, nullptr);
  out += chunk(Json::object(), "stop");
  // The usage event is sent only on request. It has an empty "choices" list and comes after the
  // "stop" chunk but before [DONE], so a client must read on past the finish reason to get it.
  if (request.contains("stream_options") && request["stream_options"].is_object() &&
      request["stream_options"].value("include_usage", false)) {
    Json c = {{"id", "chatcmpl-modelserver"}, {"object", "chat.completion.chunk"}, {"created", kCreated},
              {"model", modelOf(request)},    {"choices", Json::array()},          {"usage", full["usage"]}};
    out += "data: " + c.dump() + "\n\n";
  }
  return out + "data: [DONE]\n\n";
}

// One text for each embedding to make. An array element that is not a string, such as a list of
// token numbers, is used as its JSON text, so [1,2] becomes the text "[1,2]" and still gets a
// vector.
std::vector<std::string> embeddingInputs(const Json& input) {
  std::vector<std::string> out;
  if (input.is_string()) out.push_back(input.get<std::string>());
  else if (input.is_array())
    for (const auto& e : input) out.push_back(e.is_string() ? e.get<std::string>() : e.dump());
  return out;
}

Json vectorJson(std::string_view text, int dims) {
  Json v = Json::array();
  for (double x : embeddingOf(text, dims)) v.push_back(x);
  return v;
}

// Turns each three bytes into four characters and fills the last group with "=": "M" becomes
// "TQ==" and "Ma" becomes "TWE=".
std::string base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap round to a huge number for inputs
  // shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
  }
  return out;
}

// OpenAI's "encoding_format": "base64": the vector as little-endian 32-bit floats in base64.
Json base64Vector(std::string_view text, int dims) {
  std::string bytes;
  for (double x : embeddingOf(text, dims)) {
    float f = static_cast<float>(x);
    unsigned char b[4];
    std::memcpy(b, &f, 4);
    // The format is little-endian, so a big-endian machine has to reverse the four bytes first.
    if constexpr (std::endian::native == std::endian::big) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    bytes.append(reinterpret_cast<const char*>(b), 4);
  }
  return base64(bytes);
}

// The same moment as kCreated, for the APIs that send their times as text.
std::string isoTime() { return "2026-01-01T00:00:00Z"; }

// Answers each question in the request under its own key. Without a scripted choice the first
// criterion is taken, and a question without criteria gets an empty choice.
Json decisionsBody(const Json& request, const Json& rule) {
  Json answers = Json::object();
  if (request.contains("questions") && request["questions"].is_object()) {
    for (auto it = request["questions"].begin(); it != request["questions"].end(); ++it) {
      const Json& q = it.value();
      std::vector<std::string> keys;
      if (q.is_object() && q.contains("criteria") && q["criteria"].is_object())
        for (auto c = q["criteria"].begin(); c != q["criteria"].end(); ++c) keys.push_back(c.key());
      std::string choice = keys.empty() ? std::string() : keys.front();
      if (rule.is_object() && rule.contains("choice") && rule["choice"].is_string())
        choice = rule["choice"].get<std::string>();
      double confidence = rule.is_object() && rule.contains("confidence") && rule["confidence"].is_number()
                              ? rule["confidence"].get<double>()
                              : 0.9;
      Json probabilities = Json::object();
      if (rule.is_object() && rule.contains("probabilities")) {
        probabilities = rule["probabilities"];
      } else {
        // The choice gets the confidence and the other criteria share the rest equally: with three
        // criteria and 0.9, the other two get 0.05 each. The lower limit of 1 avoids a division by
        // zero when there is just one criterion.
        for (const auto& k : keys)
          probabilities[k] = k == choice
                                 ? confidence
                                 : (1 - confidence) / static_cast<double>(std::max<std::size_t>(1, keys.size() - 1));
      }
      answers[it.key()] = {{"type", q.is_object() ? q.value("type", "choice") : "choice"},
                           {"choice", choice},
                           {"confidence", confidence},
                           {"probabilities", probabilities}};
    }
  }
  Json usage = {{"input_tokens", tokensOf(request.dump().size())}, {"output_tokens", 5}};
  mergeUsage(usage, rule);
  return {{"answers", answers}, {"usage", usage}};
}

}  // namespace

// The first test that fits decides, so the order matters where one path ending contains another.
// HEAD counts as GET, and an empty result means an unknown path, which answerFor turns into a 404.
std::string apiOf(std::string_view method, std::string_view path) {
  if (auto speech = speechApiOf(method, path); !speech.empty()) return speech;
  const bool post = method == "POST", get = method == "GET" || method == "HEAD";
  if (post && endsWith(path, "/chat/completions")) return "chat";
  if (post && endsWith(path, "/decisions")) return "decisions";
  if (post && endsWith(path, "/api/chat")) return "ollama_chat";
  if (get && endsWith(path, "/api/tags")) return "ollama_tags";
  if (post && endsWith(path, "/api/pull")) return "ollama_pull";
  // Must come before the plain "/embeddings" test below, which this path would also pass.
  if (post && endsWith(path, "/api/embeddings")) return "ollama_embeddings";
  if (post && endsWith(path, "/api/embed")) return "ollama_embed";
  if (post && endsWith(path, ":generateContent")) return "gemini";
  if (post && (endsWith(path, ":embedContent") || endsWith(path, ":batchEmbedContents"))) return "gemini_embed";
  // Looks anywhere in the path, so a single model's address fits too. It must come before the
  // "/models" test, which would otherwise take the Gemini list for an OpenAI one.
  if (get && path.find("/v1beta/models") != std::string_view::npos) return "gemini_models";
  if (post && endsWith(path, "/embeddings")) return "embeddings";
  if (get && endsWith(path, "/models")) return "models";
  return {};
}

// Every condition present in the rule must hold, and a rule object without conditions fits each
// request. The patterns may match anywhere in the path or body, so a rule needs ^ and $ to demand
// the whole text.
bool ruleMatches(const Json& rule, const RecordedRequest& request) {
  if (!rule.is_object()) return false;
  try {
    if (rule.contains("api") && rule["api"] != request.api) return false;
    if (rule.contains("path") && !std::regex_search(request.path, std::regex(rule["path"].get<std::string>())))
      return false;
    if (rule.contains("match") && !std::regex_search(request.body, std::regex(rule["match"].get<std::string>())))
      return false;
    if (rule.contains("model") && rule["model"] != modelOf(request.json())) return false;
  } catch (const std::exception&) {
    return false;  // a bad pattern or value in the script matches nothing
  }
  return true;
}

// Makes a repeatable vector of length 1: the bytes of the text are hashed into one number, which
// is then mixed again for each component. Equal texts give equal vectors, but the distance between
// different texts says nothing about their meaning.
std::vector<double> embeddingOf(std::string_view text, int dims) {
  // A size of zero or below becomes 1 and the upper limit bounds the memory a script can ask for.
  dims = std::clamp(dims, 1, 65536);
  std::vector<double> v(static_cast<std::size_t>(dims));
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  double norm = 0;
  for (auto& x : v) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    // The remainder runs from 0 to 2000, so x lies between -1 and 1 in steps of 0.001; 1500 gives
    // 0.5.
    x = static_cast<double>(h % 2001) / 1000.0 - 1.0;
    norm += x * x;
  }
  norm = std::sqrt(norm);
  // If all components came out as zero there is no length to divide by, and the vector stays zero.
  if (norm > 0)
    for (auto& x : v) x /= norm;
  return v;
}

// Reads the rule's delivery settings first, then fills the body by the first case that fits:
// unknown path, scripted body, error status, and last the API's own answer.
Answer answerFor(const RecordedRequest& r, const Json& rule, const Json& script, VoiceAccount* account) {
  Answer a;
  const bool ruled = rule.is_object();
  if (ruled) {
    a.status = rule.value("status", 200);
    a.delayMs = rule.value("delay_ms", 0);
    a.drop = rule.value("drop", false);
    if (rule.contains("hold") && rule["hold"].is_string()) a.hold = rule["hold"].get<std::string>();
    if (rule.contains("headers") && rule["headers"].is_object())
      for (auto it = rule["headers"].begin(); it != rule["headers"].end(); ++it)
        a.headers.emplace_back(it.key(), it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
  }
  // An unknown path gives 404 whatever status or body the rule sets, though the rule's delay,
  // drop, hold and headers stay in the answer.
  if (r.api.empty()) {
    a.status = 404;
    a.body = errorBody("", 404, "model test server: nothing at " + r.path);
    return a;
  }
  // A scripted body is sent unchanged with any status. Returning here also skips the "malformed"
  // cut at the end.
  if (ruled && rule.contains("body")) {
    a.body = rule["body"].is_string() ? rule["body"].get<std::string>() : rule["body"].dump();
    return a;
  }
  Json request = r.json();
  // A body that is not a JSON object is treated as an empty one, because the value() lookups below
  // throw on other types.
  if (!request.is_object()) request = Json::object();
  // Any status outside 200 to 299 gets an error body in the API's own shape, with the rule's
  // "reply" as its message if there is one.
  if (a.status < 200 || a.status > 299) {
    std::string message = ruled && rule.contains("reply") && rule["reply"].is_string()
                              ? rule["reply"].get<std::string>()
                              : "model test server: scripted status " + std::to_string(a.status);
    a.body = errorBody(r.api, a.status, message);
  } else if (voiceAccountApi(r.api)) {
    // When the caller passes no account, a fresh one serves this answer alone and nothing it holds
    // lasts until the next request.
    VoiceAccount alone;
    (account ? *account : alone).answer(r, request, rule, script, a);
  } else if (r.api == "transcription") {
    transcriptionAnswer(r, rule, a);
  } else if (!speechApiOf(r.method, r.path).empty() || (r.api == "gemini" && wantsAudio(request))) {
    speechAnswer(r, request, rule, a);
  } else if (r.api == "chat") {
    Json full = chatBody(r, request, rule, replyText(request, rule));
    if (request.is_object() && request.value("stream", false)) {
      a.contentType = "text/event-stream";
      a.body = chatStream(request, full);
    } else {
      a.body = full.dump();
    }
  } else if (r.api == "models") {
    Json data = Json::array();
    for (const auto& m : modelList(rule, script))
      data.push_back({{"id", m}, {"object", "model"}, {"created", kCreated}, {"owned_by", "model-server"}});
    a.body = Json{{"object", "list"}, {"data", data}}.dump();
  } else if (r.api == "embeddings") {
    Json data = Json::array();
    // A missing "input" becomes null, which yields no inputs and so an empty "data" list.
    auto inputs = embeddingInputs(request.is_object() && request.contains("input") ? request["input"] : Json());
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      bool packed = request.value("encoding_format", "") == "base64";
      data.push_back(
          {{"object", "embedding"},
           {"index", i},
           {"embedding", packed ? base64Vector(inputs[i], dimsOf(rule)) : vectorJson(inputs[i], dimsOf(rule))}});
      bytes += inputs[i].size();
    }
    Json usage = {{"prompt_tokens", tokensOf(bytes)}, {"total_tokens", tokensOf(bytes)}};
    mergeUsage(usage, rule);
    a.body = Json{{"object", "list"}, {"data", data}, {"model", modelOf(request)}, {"usage", usage}}.dump();
  } else if (r.api == "gemini") {
    std::string text = replyText(request, rule);
    Json usage = {{"promptTokenCount", tokensOf(r.body.size())}, {"candidatesTokenCount", tokensOf(text.size())}};
    // Added up before the merge, so a usage in the rule can still replace the total.
    usage["totalTokenCount"] = usage["promptTokenCount"].get<int>() + usage["candidatesTokenCount"].get<int>();
    mergeUsage(usage, rule);
    Json candidate = {{"content", {{"parts", Json::array({{{"text", text}}})}, {"role", "model"}}},
                      {"finishReason", "STOP"},
                      {"index", 0}};
    a.body = Json{{"candidates", Json::array({candidate})}, {"usageMetadata", usage}, {"modelVersion", "model-server"}}
                 .dump();
  } else if (r.api == "gemini_embed") {
    auto textOfContent = [](const Json& c) {
      return c.is_object() && c.contains("parts") ? textOf(c["parts"]) : std::string();
    };
    // Both Gemini embedding calls share one API name, so the path decides between a list of
    // vectors and a single one. An entry without content still gets a vector, that of the empty
    // text, which keeps the list in step with the requests.
    if (r.path.ends_with(":batchEmbedContents")) {
      Json list = Json::array();
      if (request.contains("requests") && request["requests"].is_array())
        for (const auto& q : request["requests"])
          list.push_back({{"values", vectorJson(textOfContent(q.is_object() ? q.value("content", Json()) : Json()),
                                                dimsOf(rule))}});
      a.body = Json{{"embeddings", list}}.dump();
    } else {
      a.body =
          Json{{"embedding", {{"values", vectorJson(textOfContent(request.value("content", Json())), dimsOf(rule))}}}}
              .dump();
    }
  } else if (r.api == "gemini_models") {
    Json list = Json::array();
    for (const auto& m : modelList(rule, script))
      list.push_back({{"name", "models/" + m},
                      {"displayName", m},
                      {"supportedGenerationMethods", Json::array({"generateContent", "countTokens"})}});
    a.body = Json{{"models", list}}.dump();
  } else if (r.api == "ollama_chat") {
    std::string text = replyText(request, rule);
    std::string model = modelOf(request);
    // The closing record with the counts. Unstreamed, it also carries the whole text; in a stream
    // its content stays empty because the pieces before it have already brought the text.
    Json done = {{"model", model},
                 {"created_at", isoTime()},
                 {"message", {{"role", "assistant"}, {"content", ""}}},
                 {"done_reason", "stop"},
                 {"done", true},
                 {"total_duration", 1000000},
                 {"load_duration", 1000},
                 {"prompt_eval_count", tokensOf(r.body.size())},
                 {"prompt_eval_duration", 1000},
                 {"eval_count", tokensOf(text.size())},
                 {"eval_duration", 1000}};
    // Ollama streams unless told not to, so a missing "stream" counts as true here, while the chat
    // completions above take it as false.
    if (request.is_object() && !request.value("stream", true)) {
      done["message"]["content"] = text;
      a.body = done.dump();
    } else {
      a.contentType = "application/x-ndjson";
      std::size_t step = std::max<std::size_t>(1, (text.size() + 2) / 3);
      for (std::size_t i = 0; i < text.size(); i += step)
        a.body += Json{{"model", model},
                       {"created_at", isoTime()},
                       {"message", {{"role", "assistant"}, {"content", text.substr(i, step)}}},
                       {"done", false}}
                      .dump() +
                  "\n";
      a.body += done.dump() + "\n";
    }
  } else if (r.api == "ollama_tags") {
    Json list = Json::array();
    for (const auto& m : modelList(rule, script))
      list.push_back(
          {{"name", m},
           {"model", m},
           {"modified_at", isoTime()},
           {"size", 1234567},
           {"digest", "sha256:0000000000000000000000000000000000000000000000000000000000000000"},
           {"details",
            {{"format", "gguf"}, {"family", "llama"}, {"parameter_size", "1B"}, {"quantization_level", "Q4_0"}}}});
    a.body = Json{{"models", list}}.dump();
  } else if (r.api == "ollama_pull") {
    if (request.is_object() && !request.value("stream", true)) {
      a.body = Json{{"status", "success"}}.dump();
    } else {
      a.contentType = "application/x-ndjson";
      const std::string digest = "sha256:1111111111111111111111111111111111111111111111111111111111111111";
      // Plays a whole download as one JSON object per line, with the layer half done and then
      // complete. substr(7, 12) skips the seven characters of "sha256:" and keeps the next twelve
      // as the short name.
      for (const Json& line :
           {Json{{"status", "pulling manifest"}},
            Json{
                {"status", "pulling " + digest.substr(7, 12)}, {"digest", digest}, {"total", 1000}, {"completed", 500}},
            Json{{"status", "pulling " + digest.substr(7, 12)},
                 {"digest", digest},
                 {"total", 1000},
                 {"completed", 1000}},
            Json{{"status", "verifying sha256 digest"}}, Json{{"status", "writing manifest"}},
            Json{{"status", "success"}}})
        a.body += line.dump() + "\n";
    }
  } else if (r.api == "ollama_embeddings") {
    a.body = Json{{"embedding", vectorJson(request.value("prompt", ""), dimsOf(rule))}}.dump();
  } else if (r.api == "ollama_embed") {
    Json list = Json::array();
    for (const auto& in : embeddingInputs(request.is_object() && request.contains("input") ? request["input"] : Json()))
      list.push_back(vectorJson(in, dimsOf(rule)));
    a.body = Json{{"model", modelOf(request)}, {"embeddings", list}}.dump();
  } else if (r.api == "decisions") {
    a.body = decisionsBody(request.is_object() ? request : Json::object(), rule).dump();
  }
  // Cuts the finished body to half its bytes, rounded down, so 101 become 50, to show how a client
  // copes with a broken answer. Status and headers stay as they were, and error bodies are cut
  // too.
  if (ruled && rule.value("malformed", false)) a.body.resize(a.body.size() / 2);
  return a;
}

}  // namespace corvane::tools
