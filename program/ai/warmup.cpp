/*
 * Collects the chat URLs from the current config and opens a connection to each in turn, under one
 * stop token that joins the caller's stop with the end of model calls.
 */
#include "program/ai/warmup.h"

#include <algorithm>
#include <chrono>

#include "platform/http_client.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/stops.h"
#include "program/config/config.h"

namespace corvane::ai {
namespace {

// A connect that takes longer than this is one the warm-up does not help.
constexpr std::chrono::milliseconds kWarmTimeout{5000};

}  // namespace

std::vector<std::string> modelWarmURLs() {
  auto config = C();
  std::vector<std::string> urls;
  if (!config->AIOn) return urls;
  for (const auto& [name, role] : config->Roles) {
    if (!roleUsable(name)) continue;
    auto provider = providerByID(role.Provider);
    if (!provider) continue;
    std::string url = chatURL(*provider);
    // Two roles on the same provider give the same URL; the search keeps the first, so the order
    // stays that of config->Roles.
    if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(std::move(url));
  }
  return urls;
}

void warmModelConnections(std::stop_token stop) {
  EitherStop either(std::move(stop), modelCallsEnded());
  for (const auto& url : modelWarmURLs()) {
    if (either.token().stop_requested()) return;
    (void)platform::httpWarm(url, kWarmTimeout, either.token());
  }
}

}  // namespace corvane::ai
