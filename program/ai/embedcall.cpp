#include "program/ai/embedcall.h"

#include <cmath>

#include <fmt/format.h>

#include "program/ai/calllog.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/game_state.h"

namespace corvane::ai {

Result<std::vector<float>> remoteEmbed(std::string_view providerID, std::string_view model, std::string_view text,
                                       std::stop_token stop) {
  TRY(aiGate("", stop));
  AICall call;
  call.Time = timeNow();
  call.Kind = "embedding";
  call.Role = "embedding";
  call.Provider = std::string(providerID);
  call.Model = std::string(model);
  call.Input = truncate(text, 200);
  auto failed = [&call](std::string error) -> Result<std::vector<float>> {
    call.Error = error;
    recordCall(std::move(call));
    return fail(std::move(error));
  };

  auto provider = providerByID(providerID);
  if (!provider) return failed("unknown provider " + std::string(providerID));
  const std::string key = providerKey(*provider);
  std::string base = provider->BaseURL;
  while (!base.empty() && base.back() == '/') base.pop_back();

  platform::HttpRequest request;
  request.method = "POST";
  request.url = base + "/embeddings";
  request.body = dumpJson(Json{{"model", std::string(model)}, {"input", std::string(text)}});
  request.headers = {{"Content-Type", "application/json"}};
  if (!key.empty()) request.headers.push_back({"Authorization", "Bearer " + key});
  request.timeout = std::chrono::seconds(20);
  request.stop = stop;
  call.URL = request.url;

  auto answer = TRY(sendModelRequest(request, call, key));
  if (answer.status < 200 || answer.status > 299)
    return failed(fmt::format("HTTP {}: {}", answer.status, truncate(withoutKey(answer.body, key), 300)));
  auto parsed = parseJsonText(answer.body);
  std::vector<float> vector;
  if (parsed && parsed->is_object()) {
    const Json& data = (*parsed)["data"];
    if (data.is_array() && !data.empty() && data[0].is_object() && data[0].contains("embedding") &&
        data[0]["embedding"].is_array())
      for (const auto& x : data[0]["embedding"])
        if (x.is_number()) vector.push_back(x.get<float>());
  }
  double length = 0;
  for (float x : vector) length += double(x) * x;
  if (vector.empty() || length <= 0) return failed("the answer held no embedding");
  const double scale = 1.0 / std::sqrt(length);
  for (float& x : vector) x = static_cast<float>(x * scale);
  call.Response = fmt::format("[{} dims]", vector.size());
  recordCall(std::move(call));
  return vector;
}

}  // namespace corvane::ai
