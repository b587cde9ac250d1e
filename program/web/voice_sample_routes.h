#pragma once
// The voice samples page (the reference recordings: list, upload, play, delete, clone a voice from them,
// forget a clone) and the mod API manual.
#include <cstddef>
#include <string>
#include <string_view>

#include "program/web/routes.h"

namespace corvane::web {

inline constexpr std::size_t kUploadLimit = 30 * 1024 * 1024;

// GET /api/fw/voice-samples, POST .../upload, GET .../file, POST .../delete, .../clone, .../forget-clone,
// GET /api/fw/apidoc.
void voiceSampleRoutes(Routes& routes);

// The hash of a "game:" key in upper case when it is exactly 8 hexadecimal digits; "" otherwise.
std::string gameHashOf(std::string_view rest);

// Whether name is a recording's plain file name: no folder part, not "." or "..", ending ".wav".
bool plainWavName(std::string_view name);

}  // namespace corvane::web
