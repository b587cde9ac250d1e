#pragma once
// The small text tools the phone's replies use on threads: the relative stamps shown to viewers, a
// person's conversation openers and their topic words, the action details added to a message, the
// place named in a reply, whether anyone waits on the player, whether the player went quiet in a group,
// and the location shorthand "/l" the player can type. Any task.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/timestamp.h"
#include "program/phone/records.h"

namespace corvane::phone {

// The age shown beside a message: against the game clock when both gameNow and the message's game time
// are known, else the wall clock. "just now", "5 min ago", "1 hour ago", "Today, 9:05 PM",
// "Monday, 9:05 PM", "Mar 5, 2026, 9:05 PM"; empty for a message without a time.
std::string msgStamp(const corvane::Time& gameNow, const PhoneMsg& msg);
// A copy of the list with Stamp filled, against the game clock read once (the wall clock without one).
std::vector<PhoneMsg> stamped(std::vector<PhoneMsg> list);

// The texts with which the person started a conversation, newest first, at most n.
std::vector<std::string> openersOf(const std::string& key, std::size_t n);
// The earlier opener of the person's last 12 that the text repeats in its topic words, or empty.
std::string repeatsOpener(const std::string& key, std::string_view text);
// The content words of a text: pieces of a-z and apostrophes, four bytes or more, without stop words and
// fillers, one trailing "s" dropped.
std::set<std::string> topicWords(std::string_view text);

// A model's reply trimmed of white space, then of double quotes at both ends.
std::string unquotedReply(std::string_view text);

// The action text with the parameters it does not already name: "MeetPlayer (place: the pier, time: 9 PM)".
std::string withActionDetails(std::string_view action, const std::map<std::string, std::string>& params);

// The known place the two texts agree to meet at (the longest name of five characters or more that the
// reply names), when the player asked where or the reply names a place; none otherwise.
std::optional<std::string> meetPlaceFromTexts(std::string_view playerText, std::string_view reply);

// Some person's thread ends with a text of theirs younger than d that is unread or from the Game Master.
bool waitingOnPlayer(Duration d);
// The player wrote nothing among the group's newest six messages, or wrote last more than 20 minutes ago.
bool playerQuietInGroup(const std::string& key);

// The player's position in a few words ("📍 Cafe Oye, Ocean Dr & 5th St, Little Cuba"); empty without a
// snapshot.
std::string compactLocation();
// Every "/l" standing alone in the text replaced by compactLocation (unchanged when that is empty).
std::string fillLocation(std::string_view text);
// Typed text ending in a "/l " that stands alone: those three characters become the location and a blank.
std::string fillLocationTyped(std::string_view typed);

}  // namespace corvane::phone
