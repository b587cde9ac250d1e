#pragma once
// What the speech needs of the dialogue engine above it, which takes the player's lines: a port
// (program/base/port.h) that program/dialogue/for_speech.cpp implements.
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/fill.h"

namespace corvane::speech {

struct DialoguePort {
  static constexpr Fill kFiller = Fill::Dialogue;
  static constexpr std::string_view kName = "speech.DialoguePort";
  virtual ~DialoguePort() = default;

  // Push-to-talk hands the transcribed words on as the player's line (target, text, source, and the
  // recording's loudness per 250 ms piece). Called on the shared pool, after the transcription. Absent: the
  // words are dropped with an error that the dialogue isn't available.
  virtual Result<void> playerSays(const std::string& /*target*/, const std::string& /*text*/,
                                  const std::string& /*source*/, const std::vector<double>& /*loudness*/) {
    return fail("the dialogue isn't available in this build");
  }
};

}  // namespace corvane::speech
