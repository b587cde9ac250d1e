#pragma once
// Closed questions through the role "decisions": on a provider of the Decisions API the question goes
// to its "/decisions" endpoint, which answers with a choice and probabilities; on an ordinary chat
// provider the same question goes to the chat model through the registered chat decider.
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/error.h"
#include "program/config/providers.h"
#include "program/base/jsonfields.h"

namespace corvane::ai {

inline constexpr std::size_t kDecisionBodyLimit = 1u << 20;

struct DecisionQuestion {
  std::string Type;                             // as a rule "choice"
  std::map<std::string, std::string> Criteria;  // option key -> when it applies
  std::string Instructions;                     // the question in words

  static constexpr auto jsonFields() {
    return std::tuple{field("type", &DecisionQuestion::Type), field("criteria", &DecisionQuestion::Criteria),
                      field("instructions", &DecisionQuestion::Instructions, Omit::Empty)};
  }
};

struct Decision {
  std::string choice;                           // never empty on success
  std::map<std::string, double> probabilities;  // possibly empty
};

// Asks the question named `name` with the caller's state. Any task; may wait in the AI gate. stop ends
// the wait in the gate or for the model at once, with an error.
Result<Decision> decide(std::string_view name, const Json& state, const DecisionQuestion& question,
                        std::string_view who, std::stop_token stop = {});

// What a chat provider is asked for a decision.
struct ChatDecisionRequest {
  std::string name;
  Json state;
  DecisionQuestion question;
  std::string who;
  std::string role;  // "decisions"
  std::string model;
  double temperature = 0;
  Provider provider;
  std::stop_token stop;  // the caller's: the chat call ends early with it
};
// A chat model's answer to a decision comes through the dialogue's port (dialogue_port.h).

}  // namespace corvane::ai
