/*
 * Puts the decisions' chat questions to decideViaChat through an adapter with no fields of its
 * own, returning the result as is.
 */
#include "program/dialogue/for_ai.h"

#include "program/dialogue/decisions.h"

namespace corvane::dialogue {
namespace {

class ForAi final : public ai::DialoguePort {
 public:
  Result<ai::Decision> decideByChat(const ai::ChatDecisionRequest& request) override { return decideViaChat(request); }
};

}  // namespace

std::shared_ptr<ai::DialoguePort> forAi() { return std::make_shared<ForAi>(); }

}  // namespace corvane::dialogue
