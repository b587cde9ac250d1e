#pragma once
// The phone store: one per program, the data of the current save chain, kept in that chain's folder as
// phone.json. One lock, the phone lock, guards all of it: the threads, the meetings, the groups, the
// counters and the typing marks. Every change is saved at once, under the lock, through a temporary file
// that replaces the old one whole. Lock order: the chain gate, the phone lock, then the NPC store lock
// and the relations lock (never both); no operation holds the phone lock across a model call, a wait for
// the game or a sleep.
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/npcs/npc.h"
#include "program/phone/records.h"

namespace corvane::phone {

// What the meetings task keeps of a meeting while it steps it; never saved, empty after a load.
struct MeetingRun {
  SteadyTime lastCmd{};   // the last command sent for it (travel, respawn); the epoch when none
  SteadyTime playerAt{};  // when the player came within 45 m of the point; the epoch while farther
  bool lateCar = false;   // the person drives over because the player waited in vain
};

// The store (a part of the program).
struct PhoneStore {
  std::mutex mutex;  // the phone lock: guards every field below
  PhoneData data;
  std::map<std::string, int, std::less<>> typing;  // thread key -> reply runs writing now
  std::map<std::int64_t, MeetingRun> runs;         // meeting id -> the meetings task's state
  bool fileProtected = false;                      // a damaged file could not be moved aside: it is never written over
  std::string failing;                             // why the last save failed; a save is owed while it is not empty
  std::uint64_t writes = 0;                        // files written since start (tests and benchmarks)
};
PhoneStore& phoneStore();

// programFolder()/saves/<chain>/phone.json.
std::filesystem::path phoneFile();
// (Re)loads the store from the current chain's phone.json: empty when the file is missing; a file that
// cannot be read or is not a JSON object is moved aside (kept, never written over) and the store starts
// empty; a value of the wrong type leaves that field empty and the rest loads. Run by the chain loader
// (at start and after every switch); the typing marks stay.
void loadPhone();
// Empties the store in memory (a chain switch, after the save).
void clearPhone();
// Writes the store when a save is owed (one failed before); the switch of chain and the exit call it.
Result<void> flushPhone();
// Writes the store; the caller holds the phone lock. A failure is logged (once per reason) and the store
// owes a save, made by the next change, a switch of chain or the exit.
void savePhoneLocked(PhoneStore& store);

// Runs change under the phone lock (the chain gate held first); when it returns true the store is saved
// before the lock is released, and the HUD is woken after. Returns what change returned. Not from under
// the phone lock.
bool changePhone(const std::function<bool(PhoneStore& store)>& change);
// Wakes the HUD without waiting (through the in-game UI's wake point).
void uiDirty();

// A copy of the thread under key, oldest first; empty for an unknown key.
std::vector<PhoneMsg> thread(std::string_view key);
// Marks every message of the thread read; saves only when something changed; does not wake the HUD.
void markRead(std::string_view key);
// The game clock: "Sun 14:05", "07:30" when the weekday is unknown, "" without a snapshot.
std::string gameClock();
// Appends a message to the thread (made when absent): the text's stars tidied, the game time filled,
// the newest 200 kept, saved, the HUD woken. A repeat (same sender and member, under 180 s since the
// thread's newest message, the same words or a similarity above 0.85) is dropped; "event" lines and a
// thread's first message never are. True when the message was stored.
bool appendMsg(const std::string& key, PhoneMsg msg);

// A text of at most kTextChars characters: a longer one keeps its start and ends with a note of how long
// it was (logged once, naming the thread key). Any thread.
std::string boundedText(std::string text, std::string_view key);
// The contact list: the living persistent people whose relation with the player has the contact flag,
// newest conversation first, then by name.
std::vector<Contact> contacts();

// The contact rows of people who died while the player had their number, in cv_id order.
std::vector<Contact> archivedContacts();

// A message written now: the game clock text filled, the rest as given.
PhoneMsg phoneMessage(std::string from, std::string_view text, bool read, std::string_view source);

// A person a reference names (record key, cv_id, entity id or name in any case, the first persistent
// person in cv_id order), with the error when there is none ("no contact ...") or when the person has
// not given the player their number (the person comes with that error).
struct ContactRef {
  std::optional<npcs::NPC> person;
  std::string error;
};
ContactRef contactKey(std::string_view reference);

// The typing marks: counted per thread, so overlapping reply runs keep the mark until the last ends.
void typingStarted(const std::string& key);
void typingEnded(const std::string& key);
bool isTyping(std::string_view key);

// The group of a thread key ("group:" and the id) or of a bare id.
std::optional<PhoneGroup> groupOf(std::string_view key);

// A note in the person's thread about something that happened in person: an "event" line, read, source
// "in-person". Nothing when the key or the text is blank.
void phoneNote(const std::string& key, const std::string& text);
// The Time of the newest message from the player or the person in the thread; the zero time when none.
corvane::Time lastTextTime(std::string_view key);
// The player's newest text in the person's thread; empty when none.
std::string lastPlayerText(std::string_view key);
// The person's own newest texts (From "npc"), newest first, at most n.
std::vector<std::string> ownTexts(std::string_view key, std::size_t n);
// A copy of the record stored under exactly this key; none for an unknown or empty key.
std::optional<npcs::NPC> personByKey(std::string_view key);
// A key's display name: the player's name for "player", a known person's name for a store key, else the key.
std::string hrtName(std::string_view key);
// Points the threads, the group members and the meetings of a record at its new key (the save runs on a
// task of its own, holding the chain gate).
void rekeyPhone(const std::string& from, const std::string& to);

}  // namespace corvane::phone
