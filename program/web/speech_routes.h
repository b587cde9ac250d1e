#pragma once
// The speech settings and test routes of the dashboard: the engine with its provider, model and key
// (POST /api/tts), the Inworld and ElevenLabs accounts and their test line, and the Gemini settings,
// voices and test line. Settings change only through updateConfig; a key sent back masked is never
// stored.
#include <optional>
#include <string>

#include "platform/error.h"
#include "program/web/routes.h"

namespace corvane::web {

void speechRoutes(Routes& routes);

// Sets the engine (one of "off" and the synthesis engines; else "unknown voice engine \"x\"") and what
// goes with it in one configuration change.
Result<void> saveTTS(const std::string& engine, const std::string& provider, const std::string& model,
                     const std::string& key, std::optional<bool> cloning);

}  // namespace corvane::web
