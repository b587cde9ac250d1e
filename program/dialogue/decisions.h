#pragma once
// Small multiple-choice questions to a language model: the decisions role, with the meta role as the
// fallback; a chat model answering a decision; the mood after each reply; carrying a scene on.
#include <map>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/ai/decide.h"
#include "program/base/jsonfields.h"
#include "program/dialogue/points.h"

namespace corvane::dialogue {

// use_decisions is on and the decisions role can be used now.
bool decisionsUsable();

// The decisions role, else the meta role: the chosen option key, or an error ("no decision model").
Result<std::string> decideOrMeta(const DecisionAsk& ask);
// The meta role picks one option key.
Result<std::string> metaChoose(const DecisionAsk& ask);

// A chat model's answer to a decision (fills the AI client's chat decider).
Result<ai::Decision> decideViaChat(const ai::ChatDecisionRequest& request);

// The key of a chat decision reply: the JSON choice when it is a key, else the longest key named in the
// reply (lower-cased); "" when none. confidence gets the JSON confidence (0 when none).
std::string choiceOfReply(std::string_view reply, const std::map<std::string, std::string>& options,
                          double& confidence);
// The key of a meta reply (trimmed of markup), else the longest key named in it; "" when none.
std::string choiceOfMeta(std::string_view reply, const std::map<std::string, std::string>& options);

// The 13 moods and their descriptions, in table order.
const std::vector<std::pair<std::string, std::string>>& moodTable();
// After a person's line: the mood the decision gives, else the tone when it is a mood. Runs as a task.
void updateMood(const std::string& id, const std::string& name, const std::string& line, const std::string& tone);
// The continue key: someone in earshot carries the scene on. Runs as a task.
void continueScene();

}  // namespace corvane::dialogue
