#pragma once
// The in-game UI's state: which HUD page is open, the text box's text and addressee, the live subtitles
// and the hash of the last frame, all behind one mutex, the UI lock; the key state that only the pipe's
// line consumer touches; the HUD loop's wake-up queue; and the points through which the later parts of
// the UI (the game UI bridge, the heads-up phone) join the keys and the frame.
//
// Lock order: the UI lock first, then the phone lock, then the snapshot, configuration, NPC-store and
// relations locks. The UI lock is never held across a model call, a sleep or a wait for the game, and
// is not re-entrant: operations that take it are never called with it held.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "program/base/bounded_queue.h"
#include "program/base/clock.h"

namespace corvane::ui {

class Frame;

// HUD pages: 2 the text box; 5, 6, 8 and 9 the phone's contact list, thread, group edit and add-number
// pages.
using Page = int;
inline constexpr Page kTextBox = 2;
inline constexpr Page kContacts = 5;
inline constexpr Page kThread = 6;
inline constexpr Page kGroupEdit = 8;
inline constexpr Page kAddNumber = 9;

// One live subtitle.
struct Subtitle {
  std::string vol;   // delivery: "shout", "whisper", "phone", "self" or empty
  std::string id;    // the speaker's entity id; empty for the narrator and the player's thoughts
  std::string who;   // the label, delivery suffix added; may be empty
  std::string text;  // tidied by normalizeRP
  std::uint32_t color = 0;
  SystemTime until{};
  SystemTime start{};
};

inline constexpr std::size_t kLiveSubtitles = 3;

// One card of the notice feed.
struct FeedNote {
  std::string title, text;
  std::string avatar;  // picture at the card's left; empty for none
  std::string badge;   // small picture over the avatar's lower right corner; empty for none
  SystemTime until{};
};
inline constexpr std::size_t kFeedNotes = 3;

// The UI state (a part of the program).
struct UiState {
  std::mutex mutex;  // the UI lock: guards every field below
  bool menuOpen = false;
  std::vector<Page> pageStack;  // the last one on top; empty while closed
  std::u32string typed;         // the text box's text
  std::string talkTarget;       // "" whoever the player addresses, "group", or an entity id
  bool pickMode = false;
  bool optsOpen = false;
  int optSel = 0;
  std::map<Page, int> pageSel;  // the selected row of each list page
  bool phoneAnimOn = false;
  SystemTime lastEnterAt{};
  std::vector<Subtitle> subtitles;  // oldest first, at most kLiveSubtitles
  std::uint64_t lastFrameHash = 0;  // of the last frame the HUD loop looked at
  std::vector<FeedNote> feedNotes;  // oldest first, at most kFeedNotes
};
UiState& uiState();

// The top page, 0 when the stack is empty. The caller holds the UI lock.
Page cur(const UiState& state);
bool isPhonePage(Page page);
// Pages on which ordinary keys become text (2, 6, 8, 9).
bool isTypingPage(Page page);

// State that only the pipe's line consumer touches (keys and snapshots arrive there one at a time).
struct KeyState {
  std::int64_t modState = 0;    // 0x100 Ctrl, 0x200 Shift, 0x400 Alt held at the last key message
  bool pttHeld = false;         // the push-to-talk key is down and recording was started
  bool phoneHintShown = false;  // the game-phone hint was shown in this run
  bool phoneWasOut = false;     // the player had the game's phone out in the previous snapshot
};
KeyState& keyState();

// The HUD loop's wake-up queue and the flags it reads without the UI lock (a part of the program).
struct HudWake {
  BoundedQueue<char> kick{1};             // hudKick: a wake that arrives while one waits is dropped
  std::atomic<bool> hudInGame{false};     // the game's own UI draws the HUD (the overlay gets empty frames)
  std::atomic<std::uint64_t> renders{0};  // renders since start (diagnostics and tests)
};
HudWake& hudWake();

// Wakes the HUD loop without waiting; wake-ups between two renders collapse into one. Any task.
void uiDirty();
// Forgets the last frame's hash and wakes the HUD loop, so that the next frame is sent whatever it
// holds (the plug-in said hello, or the apps bridge changed where the HUD is drawn). Not under the UI
// lock.
void uiResend();

// One option of the text box's option row.
struct TextBoxOption {
  std::string Label;
  bool Stay = false;  // the row stays open after the option ran
};

}  // namespace corvane::ui
