#pragma once
// What the speech-style translator's settings page needs of the personas, which are built above the AI
// client: a person's speech style and the rewrite of one line.
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/base/hook.h"

namespace corvane::ai {

inline constexpr std::string_view kTranslatorRole = "UniversalTranslator";

// The translator's registration points (a part of the program). Filled by the personas' install step.
// Called on the dashboard's threads (the AI tools route) only.
struct TranslatorPoints {
  // The person's speech style text (accent, slang, languages). Empty: no style ("").
  Hook<std::string(std::string_view id)> speechStyleFor{Fill::Persona, "TranslatorPoints.speechStyleFor"};
  // The line rewritten in the person's speech style, without scene context; the text unchanged when the
  // person has no style or the model gives no usable answer in time. Empty: the text unchanged.
  Hook<std::string(std::string_view id, std::string_view text, std::stop_token stop)> dialectPass{
      Fill::Persona, "TranslatorPoints.dialectPass",
      [](std::string_view, std::string_view text, std::stop_token) { return std::string(text); }};
};
TranslatorPoints& translatorPoints();

}  // namespace corvane::ai
