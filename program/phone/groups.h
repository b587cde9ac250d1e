#pragma once
// The player's group chats: looking groups up, making, renaming, changing and deleting them, removing a
// contact from the phone, the @-mentions of a text, and the read-only texts the group prompts and the
// face-to-face prompts are built from. Every change of a group is also an event line in its thread and a
// memory note of the people concerned. Any task; no lock of the caller's may be held.
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/phone/records.h"

namespace corvane::phone {

// The thread key of a group: "group:" and its id.
std::string groupThreadKey(const PhoneGroup& group);

// A copy of the group a bare id or a thread key names; none when there is no such group.
std::optional<PhoneGroup> groupByKey(std::string_view key);
// Copies of every group, newest created first.
std::vector<PhoneGroup> groupList();

// A new group of these members (at least two) named name (blank: the members' names joined by ", "),
// its creation line in the new thread and a note for every member. Error: "a group needs at least two
// contacts" (nothing stored).
Result<PhoneGroup> createGroup(std::string_view name, const std::vector<std::string>& members);
// New members for the group with that bare id: a line and notes for each one removed, then each one
// added. An unknown id does nothing.
void setGroupMembers(std::string_view id, const std::vector<std::string>& members);
// Renames the group (trimmed, at most 40 characters; blank does nothing) and posts the line, also when
// the name did not change. An unknown id does nothing.
void renameGroup(std::string_view id, std::string_view name);
// Removes the group and its thread (bare id or thread key). Error: "no such group".
Result<void> deleteGroup(std::string_view key);
// Takes the person off the phone: the contact flag, their thread, their places in groups, their open
// meetings (cancelled, "contact removed"). Error: "no such contact".
Result<void> removeContact(std::string_view key);

// The member keys the text @-mentions (whole display name or its first word, any case), in member order.
std::vector<std::string> groupMentions(const PhoneGroup& group, std::string_view text);
// "cv-0001 = Dee, cv-0002 = Rico": the members that have a record.
std::string groupMemberIDs(const PhoneGroup& group);
// The text of the player's newest message in the thread, or "".
std::string lastPlayerGroupText(std::string_view threadKey);
// The newest n messages of the group thread as prompt lines, oldest first; "" for an empty thread.
std::string groupThreadText(std::string_view threadKey, int n);
// At most two notes for a face-to-face prompt of the speaker (a store key) talking to target (an id,
// "player", "self" or "phone"): the recent texts of groups the two share.
std::vector<std::string> groupChatNote(std::string_view speakerKey, std::string_view target);
// A member standing near the player may react aloud to a group text of another (at most one in 40 %
// of the texts, and not within 120 s of the last). Sleeps 3 to 7 s first: run it on a task of its own.
void groupHeardInPerson(const PhoneGroup& group, const std::string& senderKey, const std::string& text,
                        std::stop_token stop = {});

}  // namespace corvane::phone
