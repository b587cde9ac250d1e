#pragma once
// The heads-up phone: a tall panel at the right edge of the window, worked with the keyboard while the
// HUD holds the keys. Four pages: the contact list (5), a thread (6), the group edit page (8) and the
// add-number page (9). The data comes from the phone store; typed texts go out through the texting
// operations on a task of their own, so a key never waits for the store or the model.
//
// Lock order: the UI lock, then the phone lock, then the NPC store and relations locks. The drawing and
// the phone app model run under the UI lock held by render; the key handlers take it only for short
// updates and release it before any store operation.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/phone/records.h"
#include "program/ui/codepoints.h"
#include "program/ui/state.h"

namespace corvane::ui {

// The phone pages' state (a part of the program), guarded by the UI lock (uiState().mutex).
struct PhonePages {
  std::vector<phone::Contact> phoneRows;  // the contact list as last built by phoneList
  bool phoneArchived = false;             // the list shows the archived chats
  std::string phoneThread;                // the open thread: a record key or "group:" and an id
  std::u32string phoneTyped;              // the text typed in the thread; at most 300 from keys
  int phoneScroll = 0;                    // newest messages scrolled out below
  bool mentionOpen = false;               // the member picker of a group thread
  int mentionSel = 0;

  std::string editGroupID;                 // the group edited; empty while creating one
  std::vector<phone::Contact> editCands;   // the contacts offered as members
  std::map<std::string, bool> editPicked;  // ticked contacts by key
  std::u32string editName;                 // at most 40 from keys
  std::u32string numDigits;                // at most 11
  std::string numResult;                   // "Save failed" or "Saved: ..."
  SystemTime numResultUntil{};

  std::string phoneView;  // the phone app model of the current render; empty when not in use
};
PhonePages& phonePages();

// The two-press Delete of the contact list; only the pipe's line consumer touches it (no lock).
struct PendingDelete {
  std::string key;
  SystemTime at{};
};
PendingDelete& pendingDelete();

// Opens the HUD on the contact list (PHONEANIM once per opening when phone_anim is on, CAPTURE 1). Not
// under the UI lock.
void openPhone();
// Opens the thread of a person or group ("group:" and an id) and marks it read. Not under the UI lock.
void openThread(const std::string& key);
// The HUD shows that thread now. Any task; not under the UI lock.
bool phoneViewing(const std::string& key);
// The keys of pages 5, 6, 8 and 9. The pipe's line consumer only; not under the UI lock.
void keyPhone(Page page, std::int64_t vk, std::int64_t ch);
// Draws the phone page on top; the caller (render) holds the UI lock.
void drawPhone(Frame& frame, SystemTime now);
// The contact list's rows for the current archived switch. Takes no UI lock, reads phoneArchived
// without one: the caller passes it.
std::vector<phone::Contact> phoneList(bool archived);

// Every run of white space one space, the ends trimmed.
std::string phoneText(std::string_view text);
bool isGroupKey(std::string_view key);
// A message's action as the player reads it ("MeetPlayer: " becomes "Meeting at ").
std::string actionText(std::string action);
// The display names of the keys joined by ", ".
std::string memberNames(const std::vector<std::string>& keys);
// The first word of a display name ("x" for an empty one).
std::string firstWord(std::string_view name);
// The subtitle of a thread: the members of a group, the death date of a person who died, else the
// number and the relation level. Takes the phone, NPC store and relations locks.
std::string threadSubtitle(const std::string& key);
// The title of a thread: the group's name or the person's name.
std::string threadTitle(const std::string& key);
// The second line of a contact row before cutting.
std::string rowSecondLine(const phone::Contact& row);

// Group edit and add-number pages.
void openGroupEdit(const std::string& id);
void keyGroupEdit(std::int64_t vk, std::int64_t ch);
void keyAddNum(std::int64_t vk, std::int64_t ch);
void drawGroupEdit(Frame& frame, double x, double y, double w, double bottom);
void drawAddNum(Frame& frame, SystemTime now, double x, double y, double w, double bottom);
// Exactly ten characters as "(555) 010-0182"; anything else unchanged.
std::string formatPhone(std::string_view digits);

}  // namespace corvane::ui
