#pragma once
// The one WAV reader and writer: RIFF/WAVE in, mono 16-bit PCM out, and back.
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

// Reads 16-bit PCM (plain or extensible) of any channel count, folding channels into their truncated
// mean. Errors: "not a WAV file", "bad WAV header", "WAV format %d isn't PCM", "WAV must be 16-bit PCM
// (got %d-bit, %d ch)", "WAV has no audio data".
Result<PCM> parseWAV(std::string_view bytes);

// A 44-byte header and the samples, mono 16-bit at the PCM's rate. Never fails.
std::string makeWAV(const PCM& pcm);

}  // namespace corvane::speech
