#pragma once
// One embedding from a configured provider: the vector for a text, through the OpenAI-compatible
// "/embeddings" endpoint, passing the AI gate and recorded as an embedding call.
#include <stop_token>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace corvane::ai {

// The first vector of the provider's answer for text, scaled to length 1. Errors: the gate's refusal
// (not recorded), an unknown provider, a transport failure, an HTTP status other than 2xx, an answer
// without a vector. Any task; no lock is held across the request.
Result<std::vector<float>> remoteEmbed(std::string_view providerID, std::string_view model, std::string_view text,
                                       std::stop_token stop = {});

}  // namespace corvane::ai
