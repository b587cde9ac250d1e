/*
 * Turns a text into an embedding vector of length 1 through a provider's "/embeddings" endpoint.
 * The call waits in the AI gate, sends the request, checks the reply strictly and then either
 * scales and returns the vector or returns an error. Once a reply has arrived, it is recorded in
 * the call log exactly once, whichever way the check goes.
 */
#include "program/ai/embedcall.h"

#include <cmath>

#include <fmt/format.h>

#include "program/ai/calllog.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/stops.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/game_state.h"

namespace corvane::ai {

Result<std::vector<float>> remoteEmbed(std::string_view providerID, std::string_view model, std::string_view text,
                                       std::stop_token callerStop) {
  const EitherStop callStop(std::move(callerStop), modelCallsEnded());
  const std::stop_token stop = callStop.token();
  TRY(aiGate("", stop));
  auto provider = providerByID(providerID);
  if (!provider) return fail("unknown provider " + std::string(providerID));  // not recorded
  AICall call;
  call.Time = timeNow();
  call.Kind = "embedding";
  call.Role = "embedding";
  call.Provider = std::string(providerID);
  call.Model = std::string(model);
  // Only the record is shortened; the request body below sends the whole text.
  call.Input = truncate(text, 200);
  const std::string key = providerKey(*provider);
  std::string base = provider->BaseURL;
  while (!base.empty() && base.back() == '/') base.pop_back();

  platform::HttpRequest request;
  request.method = "POST";
  request.url = base + "/embeddings";
  request.body = dumpJson(Json{{"model", std::string(model)}, {"input", std::string(text)}});
  request.headers = {{"Content-Type", "application/json"}};
  // A provider without a key is asked without the header, so no empty "Bearer " is sent.
  if (!key.empty()) request.headers.push_back({"Authorization", "Bearer " + key});
  request.timeout = std::chrono::seconds(20);
  request.maxBody = kEmbedBodyLimit;
  request.stop = stop;
  call.URL = request.url;

  auto answer = TRY(sendModelRequest(request, call, key));
  std::vector<float> vector;
  bool decoded = false;
  if (auto parsed = parseJsonText(answer.body); parsed && parsed->is_object()) {
    auto data = parsed->find("data");
    if (data != parsed->end() && data->is_array() && !data->empty() && (*data)[0].is_object()) {
      auto e = (*data)[0].find("embedding");
      if (e != (*data)[0].end() && e->is_array()) {
        // Set before the loop and taken back at the first element that is not a number. The vector
        // may then be partly filled, so its contents count only while decoded is true.
        decoded = true;
        for (const auto& x : *e) {
          if (!x.is_number()) {
            decoded = false;
            break;
          }
          vector.push_back(x.get<float>());
        }
      }
    }
  }
  double length = 0;
  // The sum of squares, not yet the length, added up in double to limit rounding over many floats.
  for (float x : vector) length += double(x) * x;
  // The length check also rejects a vector of zeros, which has no direction and would mean
  // dividing by zero below.
  if (decoded && answer.status >= 200 && answer.status <= 299 && !vector.empty() && length > 0) {
    // For example (3, 4) has the sum 25 and the scale 0.2, and becomes (0.6, 0.8).
    const double scale = 1.0 / std::sqrt(length);
    for (float& x : vector) x = static_cast<float>(x * scale);
    call.Response = fmt::format("[{} dims]", vector.size());
    recordCall(std::move(call));
    return vector;
  }
  // Key removal comes before the cut, so that a key lying across the cut is still found whole.
  std::string error = fmt::format("HTTP {}: {}", answer.status, truncate(withoutKey(answer.body, key), 300));
  call.Error = error;
  recordCall(std::move(call));
  return fail(std::move(error));
}

}  // namespace corvane::ai
