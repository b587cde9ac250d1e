#pragma once
// What a reply leaves to be said aloud: the action line taken out (splitAction, on the reply parser of
// the dialogue), the rest cleaned of stage directions, marker lines and speaker labels (cleanSpeech) and
// of conspiracy talk (noConspiracy). Pure text functions; any task.
#include <string>
#include <string_view>

#include "program/actions/action_def.h"

namespace corvane::actions {

struct ChosenAction {
  std::string speech{};  // cleaned for speaking
  std::string name{};    // "" when the reply has no action line
  Params params{};       // list values joined with ",", other values in their plain form
};
// The first action line's name and parameters; the speech is the reply without that line, cut before a
// second action line, then cleaned (cleanSpeech). A parameter object that does not parse gives no
// parameters but keeps the action.
ChosenAction splitAction(std::string_view reply);

// The text made fit to be spoken: short asides in round (1 to 60 characters) and square brackets (1 to
// 40) removed, tone, emote and action lines dropped, a leading one-word speaker label taken off each
// line, the lines joined with blanks, quotes trimmed from both ends, blanks folded, then noConspiracy.
std::string cleanSpeech(std::string_view text);

// The text without the sentences that hold conspiracy-theory words; unchanged when it holds none.
std::string noConspiracy(std::string_view text);

}  // namespace corvane::actions
