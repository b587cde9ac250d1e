#pragma once
// The player's keys: the keyboard hook's decision for every key event (which keys Corvane.exe hears,
// typing capture while its text box is open, the E and F notes of the interaction code), the key reports
// on the game thread, the KEYS and CAPTURE settings and the synthetic presses of VKEY.
//
// Two threads meet here without locks: the keyboard thread runs keyboardHookDecision and writes the key
// ring and its write count; the game thread runs everything else and advances the ring's read index. An
// entry is written before the count is raised. The flags and times below are single atomic words that
// either thread may write; a stale read costs one key event at most.
#include <cstdint>

#include "platform/keyboard.h"

namespace corvane::plugin {

inline constexpr int kKeyRingSize = 256;
inline constexpr int kWatchedKeys = 16;
inline constexpr int kVkeySlots = 8;
inline constexpr std::uint64_t kCaptureHoldMs = 1500;

// The hook's decision for one event: true hides it from the game. Keyboard thread (any one thread at a
// time; tests call it directly).
bool keyboardHookDecision(const platform::KeyEvent& event);

// Sends one "key" message per queued event while the pipe is open; while it is closed, drops the events
// (after 8 s without the program) with a notice for the menu key. Game thread: frame sections 8 and 9.
void keyReportStep();
// Ends typing capture once the hook's deadline has passed. Game thread: frame section 17.
void endCaptureWhenDue();
// Ends typing capture now (the link dropped, shutdown). Game thread.
void endTypingCapture();
bool typingCaptured();
// Whether the key is down in the keyboard hook's key table (read without a lock, one byte). Any thread.
bool keyHeld(std::uint16_t virtualKey);

// The KEYS list (comma-separated virtual keys): menu key, talk key, watched keys.
void setKeyList(char* list);
// CAPTURE: on turns capture on for good; off turns it off unless the hook's deadline still runs.
void setCapture(bool on);
std::uint16_t menuKey();
std::uint16_t talkKey();
// The watched keys in list order; answers how many.
int watchedKeys(std::uint16_t* out);

// VKEY: queues one press of key with modifier bits (1 Control, 2 Shift, 4 Alt); dropped when the key is
// outside 1 to 255 or all 8 slots wait. A hold below 60 ms becomes 160 ms.
void queueVirtualKey(std::int64_t key, std::int64_t modifiers, std::int64_t delayMs, std::int64_t holdMs);
// Presses and releases the queued keys whose time has come. Game thread, while linked and the game is ready.
void pressQueuedKeys();

// The keys the interaction code of the game-control part watches. While the E-watch flag is set the hook
// notes every plain key-down of E; while the E-owned flag is set, or until the hold deadline, E is
// hidden from the game (each E event before the deadline pushes it to now + 600 ms).
void setEWatch(bool on);
void setEOwned(bool on);
void setEHoldDeadline(std::uint64_t ms);
std::uint64_t eHoldDeadline();
std::uint64_t ePressTime();
std::uint64_t fPressTime();

// The events queued and not yet reported, oldest first, left in the ring; answers how many (at most room).
// Game thread.
struct QueuedKey {
  std::uint16_t virtualKey;
  bool down;
  std::uint32_t character;
};
int queuedKeys(QueuedKey* out, int room);

// The whole keyboard state back to its start (for tests of the static plug-in).
void resetKeyboardState();

// Installs KEYS, CAPTURE and VKEY, the keyboard thread's start and stop, the per-frame key work and the
// end of capture when the link drops.
void registerKeyboard();

}  // namespace corvane::plugin
