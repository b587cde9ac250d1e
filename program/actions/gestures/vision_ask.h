#pragma once
// The vision checks of people on screen: one user message of a text and a JPEG to the role "vision", and
// the JSON object of the answer (the span from its first "{" to its last "}").
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"

namespace corvane::actions {

// Asks the vision role about the picture; waits for the model. who is the call's label.
Result<std::string> askVision(const std::string& prompt, const std::vector<std::uint8_t>& jpeg, const std::string& who,
                              std::stop_token stop);
// The answer's object; nothing when there is no such span or it does not decode to an object.
std::optional<Json> jsonSpan(std::string_view answer);

}  // namespace corvane::actions
