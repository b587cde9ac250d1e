#pragma once
// The pieces of a model's reply: the inner thought, how the player's line landed (vibe), the tone, a
// gesture, an action and the spoken line. The markers are found line by line anywhere in the reply,
// in any case and with markdown emphasis around their keyword. Pure text functions; any task.
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::dialogue {

// (reply without its thought lines, trimmed; the thoughts joined by spaces); the reply unchanged and ""
// when there is none.
std::pair<std::string, std::string> splitThought(std::string_view reply);

struct VibeSplit {
  std::string text;
  int vibe = 0;  // -3..+3
  bool found = false;
};
// Removes every "VIBE: +2" line, the first one giving the score (a signed digit, blanks allowed after
// the sign, asterisks around the word and after the digit), and trims the rest; the text unchanged and
// not found when there is none.
VibeSplit splitVibe(std::string_view text);

// (text without an "EMOTE: name" line, the name's first word in lower case or "").
std::pair<std::string, std::string> splitEmote(std::string_view text);

struct ActionSplit {
  std::string text;                           // the cleaned spoken text
  std::string name;                           // "" without an action line
  std::map<std::string, std::string> params;  // arrays joined with commas, other values as text
};
// Removes an "ACTION: Name" line, optionally with "PARAMS: {json}".
ActionSplit splitAction(std::string_view text);
// The text before its first action line, trimmed (that line and everything after it dropped); the text
// trimmed when it holds none. What a reply says once its first action line is out: a second one ends it.
std::string speechBeforeAction(std::string_view text);

// The longest model reply the reply road reads, in characters. A model may answer with megabytes (the
// dialogue roles ask for no token limit by default): the reply is cut where the road reads it, so no
// step after it works on more; the spoken line is cut again to its own, smaller bound.
inline constexpr std::size_t kMaxReplyChars = 4000;
// The reply as the road reads it: reply itself, or its first kMaxReplyChars characters, the cut logged
// once for the reply with who wrote it and its length. Any task.
std::string replyText(std::string_view reply, std::string_view who);

// A reply split in the fixed order thought, vibe, tone, emote, action.
struct ParsedReply {
  std::string thought{};
  int vibe = 0;
  bool hasVibe = false;
  std::string tone{};
  std::string emote{};
  std::string action{};
  std::map<std::string, std::string> params{};
  std::string spoken{};
};
ParsedReply parseReply(std::string_view reply);

// The spoken text holds "[QUIET]" (any case) or is blank: the person says nothing.
bool isQuiet(std::string_view spoken);

}  // namespace corvane::dialogue
