/*
 * Puts one closed question to the model set for the role "decisions" and returns its choice. After
 * the gate, the provider decides the path: one without the Decisions API hands everything to the
 * dialogue port, while the others get an HTTP request built here. On the HTTP path a single AICall
 * is filled in step by step and recorded when the outcome is known, either as a choice or through
 * the failed helper. Text from the reply has the provider's key removed before it is recorded or
 * returned.
 */
#include "program/ai/decide.h"

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "platform/http_client.h"
#include "program/ai/calllog.h"
#include "program/ai/dialogue_port.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/config/config.h"
#include "program/base/clock.h"
#include "program/link/game_state.h"
#include "program/base/port.h"
#include "program/base/stops.h"
#include "program/base/text.h"

namespace corvane::ai {
namespace {}  // namespace

Result<Decision> decide(std::string_view name, const Json& state, const DecisionQuestion& question,
                        std::string_view who, std::stop_token callerStop) {
  // Joins the caller's stop with the one for the end of all model calls; the gate, the chat path
  // and the HTTP request all get the joined token.
  const EitherStop callStop(std::move(callerStop), modelCallsEnded());
  const std::stop_token stop = callStop.token();
  // Waits before the role is read, so settings changed during the wait are the ones used. An error
  // here returns before any call record exists.
  TRY(aiGate(who, stop));

  Role role;
  {
    auto config = C();
    // Without a "decisions" entry the role keeps its default values.
    if (auto it = config->Roles.find("decisions"); it != config->Roles.end()) role = it->second;
  }
  ModelChoice model = nextModel("decisions", role);
  // Indented text for the call record only; the request body below carries the state itself as
  // JSON.
  const std::string stateText = dumpJson(state, 2);
  const std::string criteriaText = dumpJson(toJson(question.Criteria), 2);

  auto provider = providerByID(role.Provider);
  // An unknown provider must not be dereferenced here; it goes on to the check below, where the
  // failure is recorded. The chat path returns before an AICall is made, so nothing is recorded
  // for it in this function.
  if (provider && !provider->Decisions) {
    return portOf<DialoguePort>()->decideByChat(ChatDecisionRequest{std::string(name), state, question,
                                                                    std::string(who), "decisions", model.name,
                                                                    model.temperature, *provider, stop});
  }

  AICall call;
  call.Time = timeNow();
  call.Kind = "decision";
  call.Role = "decisions";
  call.Provider = role.Provider;
  call.Model = model.name;
  call.Who = std::string(who);
  call.Request = {Msg{"state", stateText, false}, Msg{"question " + std::string(name),
                                                      question.Instructions + "\n\ncriteria:\n" + criteriaText, false}};
  // Moves the call into the log, so it can run only once and has to be the last step of a path, as
  // in "return failed(...)".
  auto failed = [&call](std::string error) -> Result<Decision> {
    call.Error = error;
    recordCall(std::move(call));
    return fail(std::move(error));
  };

  if (!provider) return failed("unknown provider " + role.Provider);
  const std::string key = providerKey(*provider);
  if (provider->NeedKey && key.empty()) return failed("no OpenRouter key for the Decisions API");

  std::string base = provider->BaseURL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  Json questions = Json::object();
  // The name is the key of the question, and the answer is looked up under the same key in
  // "answers".
  questions[std::string(name)] = toJson(question);
  Json body = {{"model", model.name}, {"state", state}, {"questions", questions}, {"session_id", "corvane"}};

  platform::HttpRequest request;
  request.method = "POST";
  request.url = base + "/decisions";
  request.body = dumpJson(body);
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + key}};
  // A role without a positive timeout gets 10 seconds.
  request.timeout = std::chrono::seconds(role.TimeoutS > 0 ? role.TimeoutS : 10);
  request.maxBody = kDecisionBodyLimit;
  request.stop = stop;
  call.URL = request.url;

  auto answer = TRY(sendModelRequest(request, call, key));

  Json parsed =
      parseJsonText(answer.body).value_or(Json(Json::value_t::discarded));  // too deep a reply reads as no JSON
  Decision decision;
  double confidence = 0;
  if (parsed.is_object()) {
    // Usage is read before the answer is judged, so a reply that fails below still has its tokens
    // counted.
    if (auto usage = parsed.find("usage"); usage != parsed.end() && usage->is_object()) {
      if (auto in = usage->find("input_tokens"); in != usage->end() && in->is_number()) call.PromptTok = in->get<int>();
      if (auto out = usage->find("output_tokens"); out != usage->end() && out->is_number())
        call.OutTok = out->get<int>();
    }
    if (auto answers = parsed.find("answers"); answers != parsed.end() && answers->is_object()) {
      if (auto mine = answers->find(std::string(name)); mine != answers->end() && mine->is_object()) {
        if (auto c = mine->find("choice"); c != mine->end() && c->is_string())
          decision.choice = withoutKey(c->get<std::string>(), key);
        // Used only in the recorded text, not returned to the caller; a reply without it is logged
        // as 0.00.
        if (auto c = mine->find("confidence"); c != mine->end() && c->is_number()) confidence = c->get<double>();
        if (auto p = mine->find("probabilities"); p != mine->end() && p->is_object())
          for (auto it = p->begin(); it != p->end(); ++it)
            if (it->is_number()) decision.probabilities[it.key()] = it->get<double>();
      }
    }
  }
  // A good status alone is not enough: a 200 reply that is no JSON, or has no choice under this
  // name, is recorded and returned as an error starting "HTTP 200:". This keeps the promise that a
  // returned choice is never empty.
  if (answer.status >= 200 && answer.status <= 299 && !decision.choice.empty()) {
    call.Response = fmt::format("choice: {} (confidence {:.2f})", decision.choice, confidence);
    recordCall(std::move(call));
    return decision;
  }
  // The key is removed before the text is cut; the other way round, a key split at the cut would
  // no longer match and part of it would stay.
  return failed(fmt::format("HTTP {}: {}", answer.status, truncate(withoutKey(answer.body, key), 400)));
}

}  // namespace corvane::ai
