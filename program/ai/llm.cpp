/*
 * Builds chat-completions requests, sends them and turns the answers into a text or an error.
 * chatMin turns a role into ChatParams and hands them to chatWith, which passes the gate and the
 * speaker check before it builds anything, then leaves the network to sendModelRequest. One AICall
 * travels along that path, and every exit after its creation records it once: a transport failure
 * inside sendModelRequest, the rest in chatWith. Chat calls share one stop source per program, so
 * a single endModelCalls reaches them all. listModels stands apart and calls the transport
 * directly.
 */
#include "program/ai/llm.h"

#include <chrono>
#include <mutex>
#include <stop_token>

#include <fmt/format.h>

#include "program/ai/calllog.h"
#include "program/ai/npcs_port.h"
#include "program/ai/roles.h"
#include "program/config/config.h"
#include "program/base/clock.h"
#include "program/link/game_state.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/stops.h"
#include "program/base/text.h"

namespace corvane::ai {
namespace {

std::string withoutTrailingSlashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

// The base URL is lowered before the search because the host constant is lower case; an entry with
// another ID still counts when it points at that host.
bool isOpenAI(const Provider& p) {
  return p.ID == "openai" || lowerAscii(p.BaseURL).find(kOpenAIHost) != std::string::npos;
}

bool isDeepSeek(const Provider& p) {
  return p.ID == "deepseek" || lowerAscii(p.BaseURL).find(kDeepSeekHost) != std::string::npos;
}

// A missing key or a value that is no number reads as 0, so odd usage figures do not turn a good
// reply into an error.
int intAt(const Json& j, const char* key) {
  if (!j.is_object()) return 0;
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<int>() : 0;
}

std::int64_t millisSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// The end of every model call of a program (a part): requested once the program stops.
struct ModelCallsEnd {
  std::stop_source source;
};

}  // namespace

void endModelCalls() { part<ModelCallsEnd>().source.request_stop(); }

std::stop_token modelCallsEnded() { return part<ModelCallsEnd>().source.get_token(); }

Result<platform::HttpResponse> sendModelRequest(const platform::HttpRequest& given, AICall& call,
                                                std::string_view key) {
  EitherStop stop(given.stop, modelCallsEnded());
  platform::HttpRequest request = given;
  request.stop = stop.token();
  const auto sent = std::chrono::steady_clock::now();
  auto answer = platform::httpSend(request);
  if (!answer) {
    call.LatencyMS = millisSince(sent);
    Error error = answer.error();
    error.message = withoutKey(error.message, key);
    call.Error = error.message;
    recordCall(call);
    return std::unexpected(std::move(error));
  }
  // Nothing is recorded on this path: the caller still has to read the body, fill in the rest and
  // call recordCall. Any HTTP status counts as an answer here, a 500 included.
  call.LatencyMS = answer->headersAfter.count();
  call.Status = answer->status;
  // A model that repeats the key (or a service that quotes it in an error) must not carry it into the
  // call log, the stores and the dashboard, which keep whatever comes back.
  answer->body = withoutKey(answer->body, key);
  return answer;
}

std::string chatURL(const Provider& provider) { return withoutTrailingSlashes(provider.BaseURL) + "/chat/completions"; }

Json chatBody(const Provider& provider, const ChatParams& params, const std::vector<Msg>& messages,
              bool promptCaching) {
  Json body = Json::object();
  body["model"] = params.model;
  body["messages"] = wireMessages(messages, params.model, promptCaching);
  if (provider.ID.starts_with("openrouter")) body["usage"] = {{"include", true}};
  const bool openAI = isOpenAI(provider);
  // Only OpenAI itself is asked for an effort, so the same model name behind another provider
  // keeps its temperature and max_tokens. Where an effort is set, the temperature is left out.
  std::optional<std::string> effort = openAI ? openAIReasoning(params.model) : std::nullopt;
  if (params.temperature > 0 && !effort) body["temperature"] = params.temperature;
  if (effort) body["reasoning_effort"] = *effort;
  // Reasoning tokens count against OpenAI's max_completion_tokens, hence the extra room: with
  // maxTokens 400, gpt-5 on OpenAI gets 1424, a model without effort 400, and another provider 400
  // as max_tokens.
  if (params.maxTokens > 0) {
    if (!openAI) body["max_tokens"] = params.maxTokens;
    else if (effort) body["max_completion_tokens"] = params.maxTokens + 1024;
    else body["max_completion_tokens"] = params.maxTokens;
  }
  if (isDeepSeek(provider)) body["thinking"] = {{"type", "disabled"}};
  return body;
}

std::vector<platform::HttpHeader> chatHeaders(const Provider& provider, const std::string& key) {
  std::vector<platform::HttpHeader> headers = {{"Content-Type", "application/json"}};
  // An empty key sends no Authorization header at all; chatWith lets one through only where
  // NeedKey is false.
  if (!key.empty()) headers.push_back({"Authorization", "Bearer " + key});
  if (provider.ID.starts_with("openrouter")) {
    headers.push_back({"HTTP-Referer", std::string(kProjectURL)});
    headers.push_back({"X-Title", std::string(kAppTitle)});
  }
  return headers;
}

Result<std::string> chatMin(std::string_view roleName, const std::vector<Msg>& messages, std::string_view who,
                            int minTokens, std::stop_token stop) {
  auto config = C();
  Role role;
  if (auto it = config->Roles.find(std::string(roleName)); it != config->Roles.end()) role = it->second;
  else if (auto fallback = config->Roles.find("default"); fallback != config->Roles.end()) role = fallback->second;
  int maxTokens = static_cast<int>(role.MaxTokens);
  // Raises a limit but never introduces one: 200 with minTokens 500 becomes 500, 800 stays, and 0
  // stays 0, which sends no limit.
  if (maxTokens > 0 && minTokens > 0 && maxTokens < minTokens) maxTokens = minTokens;
  ModelChoice model = modelFor(roleName, who, role);
  auto reply = chatWith(ChatParams{std::string(roleName), role.Provider, model.name, maxTokens,
                                   static_cast<int>(role.TimeoutS), model.temperature},
                        messages, who, stop);
  noteRoleCall(roleName, reply.has_value());
  return reply;
}

Result<std::string> chatWith(const ChatParams& params, const std::vector<Msg>& given, std::string_view who,
                             std::stop_token callerStop) {
  EitherStop callStop(std::move(callerStop), modelCallsEnded());
  const std::stop_token stop = callStop.token();
  TRY(aiGate(who, stop));

  // The guarded messages replace the given ones for the log as well as the request, so the record
  // reflects what the model was sent.
  const std::vector<Msg> masked = TRY(portOf<NpcsPort>()->guardSpeaker(who, given));
  const std::vector<Msg>* messages = &masked;

  AICall call;
  call.Time = timeNow();
  call.Kind = "chat";
  call.Role = params.role;
  call.Provider = params.provider;
  call.Model = params.model;
  call.Request = forLog(*messages);
  call.Who = std::string(who);
  // Moves the call into the record, so nothing may use call afterwards: each use returns the
  // result at once.
  auto failed = [&call](std::string error) -> Result<std::string> {
    call.Error = error;
    recordCall(std::move(call));
    return fail(std::move(error));
  };

  auto provider = providerByID(params.provider);
  if (!provider) return failed("unknown provider " + params.provider);
  const std::string key = providerKey(*provider);
  if (provider->NeedKey && key.empty())
    return failed("no API key for " + provider->Name + " (add it on the dashboard's API Keys page)");

  platform::HttpRequest request;
  request.method = "POST";
  request.url = chatURL(*provider);
  request.body = dumpJson(chatBody(*provider, params, *messages, C()->PromptCaching));
  request.headers = chatHeaders(*provider, key);
  request.timeout = std::chrono::seconds(params.timeoutS > 0 ? params.timeoutS : 75);
  request.maxBody = kChatBodyLimit;
  request.stop = stop;
  call.URL = request.url;

  // Returns without failed(): sendModelRequest has already recorded a transport failure, and a
  // second record would list the call twice.
  auto answer = TRY(sendModelRequest(request, call, key));

  Json parsed =
      parseJsonText(answer.body).value_or(Json(Json::value_t::discarded));  // too deep a reply reads as no JSON
  // Points into parsed, which must stay alive and unchanged until the reply is read. It stays null
  // when the body is no JSON object or has no choices, and the call then ends in an error whatever
  // the status.
  const Json* choice = nullptr;
  if (parsed.is_object()) {
    if (auto it = parsed.find("choices"); it != parsed.end() && it->is_array() && !it->empty()) choice = &(*it)[0];
    if (auto it = parsed.find("usage"); it != parsed.end() && it->is_object()) {
      const Json& usage = *it;
      call.PromptTok = intAt(usage, "prompt_tokens");
      call.OutTok = intAt(usage, "completion_tokens");
      int cached = usage.contains("prompt_tokens_details") ? intAt(usage["prompt_tokens_details"], "cached_tokens") : 0;
      // The cached tokens may come under either of two names; an absent one reads 0, so the larger
      // is the reported one.
      call.CachedTok = std::max(cached, intAt(usage, "prompt_cache_hit_tokens"));
      if (auto cost = usage.find("cost"); cost != usage.end() && cost->is_number()) call.Cost = cost->get<double>();
    }
  }

  const int status = answer.status;
  if (status == 401 || status == 403) {
    return failed(
        fmt::format("{}: {} (HTTP {}: {}). Paste a valid {} key on the dashboard's API Keys page and press Test.",
                    provider->Name, key.empty() ? "no API key was sent" : "the API key was rejected", status,
                    truncate(withoutKey(answer.body, key), 200), provider->Name));
  }
  // A 2xx without choices falls through to the final error, while a choice without text content
  // yields an empty reply that is recorded as a success.
  if (status >= 200 && status <= 299 && choice) {
    std::string content;
    if (choice->is_object() && choice->contains("message") && (*choice)["message"].is_object()) {
      const Json& message = (*choice)["message"];
      if (auto c = message.find("content"); c != message.end() && c->is_string()) content = c->get<std::string>();
    }
    // The body was cleaned as sent; a key written with JSON escapes only shows once decoded.
    std::string reply = withoutKey(stripThinking(content), key);
    call.Response = reply;
    recordCall(std::move(call));
    return reply;
  }
  // The key is taken out before the cut: truncating first could leave part of a key, which no
  // longer matches.
  return failed(fmt::format("HTTP {}: {}", status, truncate(withoutKey(answer.body, key), 600)));
}

Result<std::vector<std::string>> listModels(std::string_view providerID, std::stop_token stop) {
  auto provider = providerByID(providerID);
  if (!provider) return fail("unknown provider");
  std::string root = provider->Decisions ? std::string(kOpenRouterRoot) : provider->BaseURL;
  platform::HttpRequest request;
  request.method = "GET";
  request.url = withoutTrailingSlashes(root) + "/models";
  request.timeout = std::chrono::seconds(20);
  request.maxBody = kModelListLimit;
  request.stop = stop;
  // The key goes only to the provider's own host: a decisions provider of another host lists OpenRouter's
  // models without it.
  const std::string key = providerKey(*provider);
  if (!key.empty() && hostOf(request.url) == hostOf(provider->BaseURL))
    request.headers.push_back({"Authorization", "Bearer " + key});
  auto answer = TRY(platform::httpSend(request));
  answer.body = withoutKey(answer.body, key);
  if (answer.status < 200 || answer.status > 299)
    return fail(fmt::format("HTTP {}: {}", answer.status, truncate(answer.body, 300)));
  // A body that is no JSON is an error, but JSON without a "data" array gives an empty list, and
  // entries without a string id are skipped.
  auto parsed = TRY(parseJsonText(answer.body));
  std::vector<std::string> ids;
  if (parsed.is_object() && parsed.contains("data") && parsed["data"].is_array())
    for (const auto& m : parsed["data"])
      if (m.is_object() && m.contains("id") && m["id"].is_string()) ids.push_back(m["id"].get<std::string>());
  return ids;
}

}  // namespace corvane::ai
