#pragma once
// What a reply does once its line is queued for speaking: the people around hear a shout or someone
// muttering, and an action the line amounts to (asked of the model when replies carry no action lines,
// or coming along when the person agreed to) runs once the line begins to sound.
#include <map>
#include <string>

#include "program/dialogue/reply.h"
#include "program/speech/utterances.h"

namespace corvane::dialogue {

// In the reply's task, after the line went to the utterance queue (said) with its volume class; action
// and params are the reply's own action line, which counts only when actions are embedded in replies.
void afterSpokenLine(const ReplyContext& c, const std::string& line, const std::string& volume,
                     const speech::UtterancePtr& said, const std::string& action,
                     const std::map<std::string, std::string>& params);

}  // namespace corvane::dialogue
