#pragma once
// One text between the player and one person, with every side effect in one place: the message in the
// thread, the memory note, the phone_message event, the dashboard feed line, the session's dialogue log
// and, for a person's text, the phone notice. A text the thread drops as a repeat has no side effects.
#include <string>
#include <string_view>

#include "platform/error.h"

namespace corvane::phone {

// The player texts the person a reference names (source "phone" or "api"); unless noReply, the person's
// answer is started on a task of its own and the call returns at once. Errors, in this order: "empty
// message"; contactKey's ("no contact ...", "... hasn't given ... their number"); "<name> is dead: the
// message can't be delivered". Nothing is stored on an error. Any task.
enum class Answer { Wanted, None };
Result<void> playerTexts(std::string_view reference, std::string_view text, std::string_view source,
                         Answer answer = Answer::Wanted);

// The person stored under key texts the player (no contact flag needed); action: the action that came
// with it, with its details. Nothing for an unknown key or a blank text. True when the text was stored.
// Any task.
bool npcTexts(const std::string& key, std::string_view text, std::string_view action, std::string_view source);

// The newest n messages of the thread as prompt lines, oldest first: "[age game-time] sender: text",
// events as "[age game-time] (not a text: text)"; empty for an empty thread.
std::string phoneThreadText(const std::string& key, int n);

}  // namespace corvane::phone
