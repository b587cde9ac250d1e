#pragma once
// The phone's records and the whole store as phone.json holds it: one text thread per person and per
// group chat, the meetings arranged by text, the group chats, the running id and the times of the last
// Game Master text and the last group chatter.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/utctime.h"
#include "program/npcs/meetings.h"

namespace corvane::phone {

// One message of a thread.
struct PhoneMsg {
  std::string From;      // "player", "npc" (the thread's person, or in a group the member in Who) or "event"
  std::string Text;      // roleplay stars tidied
  corvane::Time Time;    // wall clock of appending
  std::string GameTime;  // the game clock text when it was written ("Sun 14:05")
  UtcTime GameAt;        // the game date-time of writing; the zero time when unknown
  std::string Stamp;     // relative age, only in copies handed to viewers
  bool Read = false;
  std::string Action;  // the action that came with the text, with its details
  std::string Source;  // "phone", "api", "reply", "group", "gamemaster", "mod:<name>", "visit", "errand", "in-person"
  std::string Who;     // in a group thread, the record key of the member who wrote it

  static constexpr auto jsonFields() {
    return std::tuple{field("from", &PhoneMsg::From),
                      field("text", &PhoneMsg::Text),
                      field("time", &PhoneMsg::Time),
                      field("game_time", &PhoneMsg::GameTime, Omit::Empty),
                      field("game_at", &PhoneMsg::GameAt),
                      field("stamp", &PhoneMsg::Stamp, Omit::Empty),
                      field("read", &PhoneMsg::Read),
                      field("action", &PhoneMsg::Action, Omit::Empty),
                      field("source", &PhoneMsg::Source, Omit::Empty),
                      field("who", &PhoneMsg::Who, Omit::Empty)};
  }
};

// One row of the contact list, built on demand.
struct Contact {
  std::string Key;
  std::string CVID;
  std::string Name;
  std::string Label;  // the person's game label
  std::string Level;  // the relation level word towards the player
  std::int64_t Unread = 0;
  std::string Last;  // the newest text, "You: " in front when the player wrote it
  corvane::Time LastTime;
  bool Typing = false;
  bool Nearby = false;  // in the current snapshot, less than 40 m from the player

  static constexpr auto jsonFields() {
    return std::tuple{field("key", &Contact::Key),       field("cv_id", &Contact::CVID),
                      field("name", &Contact::Name),     field("label", &Contact::Label),
                      field("level", &Contact::Level),   field("unread", &Contact::Unread),
                      field("last", &Contact::Last),     field("last_time", &Contact::LastTime),
                      field("typing", &Contact::Typing), field("nearby", &Contact::Nearby)};
  }
};

// One group chat; its thread key is "group:" and the id.
struct PhoneGroup {
  std::string ID;
  std::string Name;
  std::vector<std::string> Members;  // record keys
  corvane::Time Created;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &PhoneGroup::ID), field("name", &PhoneGroup::Name),
                      field("members", &PhoneGroup::Members), field("created", &PhoneGroup::Created)};
  }
};

inline constexpr std::size_t kThreadMessages = 200;
// The most characters one text keeps: a phone text is a few lines, and a longer one would be rewritten
// with the whole store at every change and carried into every reply's prompt.
inline constexpr std::size_t kTextChars = 2000;
// The most characters of a thread a reply's prompt carries (its newest messages).
inline constexpr std::size_t kThreadTextChars = 8000;
inline constexpr std::size_t kMeetingsKept = 50;

// The saved store.
struct PhoneData {
  std::map<std::string, std::vector<PhoneMsg>> Threads;  // oldest first, at most 200 each
  std::vector<npcs::Meeting> Meetings;                   // creation order, oldest first
  std::int64_t NextID = 1;
  corvane::Time LastGM;
  corvane::Time LastGroupChatter;
  std::map<std::string, PhoneGroup> Groups;

  static constexpr auto jsonFields() {
    return std::tuple{field("threads", &PhoneData::Threads),
                      field("meetings", &PhoneData::Meetings),
                      field("next_id", &PhoneData::NextID),
                      field("last_gm", &PhoneData::LastGM),
                      field("last_group_chatter", &PhoneData::LastGroupChatter),
                      field("groups", &PhoneData::Groups, Omit::Empty)};
  }
};

}  // namespace corvane::phone
