#pragma once
// The members' texts in a group chat: the player's group text and the reply pass it starts (mentioned
// members first, the others by chance, at most four and one extra), one member's message written by the
// model from phone_group_text, and the chatter task that now and then has a member start something on
// their own. Every pause is on the injected clock and every chance from the injected random source.
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/phone/records.h"

namespace corvane::phone {

// The player writes in the group (a thread key or a bare id); the members' replies start on a task of
// their own. Errors: "no such group", "empty message" (nothing stored). Any task.
Result<void> playerTextsGroup(std::string_view key, std::string_view text);

// One reply pass over the group's members, the mentioned ones first. Sleeps between replies: runs on
// its caller's task (playerTextsGroup starts it on one of its own).
void groupReplies(const PhoneGroup& group, const std::vector<std::string>& mentioned, std::stop_token stop = {});

// One member writes, or decides not to, one message; true when a message was posted. unprompted: nobody
// wrote for a while and the member may start something. Sleeps while "typing".
bool groupReplyU(const PhoneGroup& group, const std::string& key, bool mentioned, bool unprompted,
                 std::stop_token stop = {});

// One minute's check of the chatter task (the game must play and group_chatter be on). Chatter task
// only (and tests).
void groupChatterOnce(std::stop_token stop = {});
// The chatter task: a check every 60 s until stop.
void runGroupChatter(std::stop_token stop);

}  // namespace corvane::phone
