#pragma once
// What the AI client needs of the NPC store above it, which knows who is dead or unconscious and whose
// names the speaker may know: a port (program/base/port.h) that program/npcs/for_ai.cpp implements.
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/ai/messages.h"
#include "program/base/fill.h"

namespace corvane::ai {

struct NpcsPort {
  static constexpr Fill kFiller = Fill::Npcs;
  static constexpr std::string_view kName = "ai.NpcsPort";
  virtual ~NpcsPort() = default;

  // The speaker check before every chat call: the messages to send for that speaker, or the refusal (a dead
  // or unconscious speaker). Any task may call it; it must not hold a lock across the call. Absent: the
  // messages pass as they are.
  virtual Result<std::vector<Msg>> guardSpeaker(std::string_view /*who*/, const std::vector<Msg>& messages) {
    return messages;
  }
};

}  // namespace corvane::ai
