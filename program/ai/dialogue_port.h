#pragma once
// What the decisions need of the dialogue engine above them, which can put a question to a chat model
// when the provider has no decision endpoint: a port (program/base/port.h) that
// program/dialogue/for_ai.cpp implements.
#include <string_view>

#include "platform/error.h"
#include "program/ai/decide.h"
#include "program/base/fill.h"

namespace corvane::ai {

inline constexpr std::string_view kNoChatDecisions = "no chat model can take decisions yet";

struct DialoguePort {
  static constexpr Fill kFiller = Fill::Dialogue;
  static constexpr std::string_view kName = "ai.DialoguePort";
  virtual ~DialoguePort() = default;

  // Puts a decision to a chat model. Called in the task of a decision: a reply's task, the player's lines
  // lane, the Game Master's followers task, the shared pool (a mood), the dashboard's provider test.
  // Absent: the error kNoChatDecisions.
  virtual Result<Decision> decideByChat(const ChatDecisionRequest& /*request*/) {
    return fail(std::string(kNoChatDecisions));
  }
};

}  // namespace corvane::ai
