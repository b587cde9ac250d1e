/*
 * Sends one question with one picture to the vision model and cuts the JSON object out of its
 * free-text answer.
 */
#include "program/actions/gestures/vision_ask.h"

#include "program/ai/llm.h"
#include "program/ai/scene.h"

namespace corvane::actions {

Result<std::string> askVision(const std::string& prompt, const std::vector<std::uint8_t>& jpeg, const std::string& who,
                              std::stop_token stop) {
  std::vector<ai::Part> parts{
      {.Type = "text", .Text = prompt},
      {.Type = "image_url", .ImageURL = ai::ImageURL{"data:image/jpeg;base64," + ai::base64(jpeg)}}};
  return ai::chatMin("vision", {ai::Msg{"user", ai::Content(std::move(parts)), false}}, who, 0, stop);
}

std::optional<Json> jsonSpan(std::string_view answer) {
  std::size_t open = answer.find('{'), close = answer.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  // Words around the object are dropped. Two separate objects are taken as one span, from the
  // first opening to the last closing brace, which fails to parse and gives nothing.
  Json j = Json::parse(answer.substr(open, close - open + 1), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

}  // namespace corvane::actions
