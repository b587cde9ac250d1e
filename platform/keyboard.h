#pragma once
// The keyboard as the plug-in sees it: a low-level hook on a thread of its own that may hide each key
// event from the game, the system's view of the keys and of the keyboard layout, and synthetic key
// presses. Windows: WH_KEYBOARD_LL, ToUnicodeEx, SendInput. Elsewhere: a simulated desktop (the game's
// one window, a US layout with an AltGr layer and one dead key) that a test or the simulated host drives
// through keyboardSimulation(). No allocation, no exceptions.
#include <cstdint>

namespace corvane::platform {

// One event as the low-level hook reports it.
struct KeyEvent {
  std::uint16_t virtualKey = 0;
  std::uint16_t scanCode = 0;
  bool down = false;      // a key-down or system-key-down event
  bool system = false;    // a system-key event (Alt held, or F10)
  bool altFlag = false;   // the event's own Alt flag
  bool injected = false;  // made by synthetic input
};

// Called on the keyboard thread for every key event of the desktop; true hides the event from the game.
// It must return fast: the whole desktop's typing waits for it.
using KeyHook = bool (*)(const KeyEvent& event);

// Starts the keyboard thread: it installs the low-level hook for all threads and runs its message loop
// until stopKeyboardHook. False when the thread or the hook cannot be made; nothing runs then. One
// keyboard thread at a time; any thread may start it.
bool startKeyboardHook(KeyHook hook);
// Tells the keyboard thread to quit and waits for it to end (at most about a second): the library that
// holds the hook may be unloaded next. Nothing when none runs.
void stopKeyboardHook();

// Whether the system sees the key down now. Any thread.
bool keyDownNow(std::uint16_t virtualKey);
// Whether Caps Lock is toggled on now. Any thread.
bool capsLockOn();
// The characters the layout of the window in front gives for the key under a 256-byte keyboard state
// (bit 7 of a byte: down; bit 0 of Caps Lock's byte: toggled): the number of UTF-16 units written (at most
// room), 0 for none, negative for a dead key. Keeps the layout's pending dead key as the system does, so a
// caller that does not want the accent on the next key translates the dead key once more. Keyboard thread.
int translateKey(std::uint16_t virtualKey, std::uint16_t scanCode, const std::uint8_t* state, char16_t* out, int room);
// The scan code of a virtual key under the current layout (0 when it has none).
std::uint16_t scanCodeOf(std::uint16_t virtualKey);

struct KeyInput {
  std::uint16_t virtualKey = 0;
  std::uint16_t scanCode = 0;
  bool up = false;
};
// Sends synthetic key events to the system, in order, one input per event, in one batch that other input
// cannot split. Any thread.
void sendKeyInputs(const KeyInput* inputs, int count);

// The simulated desktop of a system without the game's windows; keyboardSimulation() answers nullptr
// on Windows. Any thread.
struct KeyboardSimulation {
  // Delivers one physical key event: the hook sees it on the keyboard thread (when one runs) and the
  // answer is whether it reached the game. The system's key state follows the event afterwards.
  bool (*press)(const KeyEvent& event);
  // Puts the game's window in front (true) or another program's.
  void (*setGameInFront)(bool inFront);
  // Moves the synthetic inputs sent since the last call into out, oldest first; answers how many (at
  // most room; the simulation keeps the last 256).
  int (*takeSentInputs)(KeyInput* out, int room);
  // Every key up, Caps Lock off, no pending dead key, the game in front, no inputs kept.
  void (*reset)();
};
const KeyboardSimulation* keyboardSimulation();

// Virtual keys the plug-in names.
inline constexpr std::uint16_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkCapital = 0x14;
inline constexpr std::uint16_t kVkLeftShift = 0xA0, kVkRightShift = 0xA1, kVkLeftControl = 0xA2, kVkRightControl = 0xA3,
                               kVkLeftMenu = 0xA4, kVkRightMenu = 0xA5;
inline constexpr std::uint16_t kVkLeftWindows = 0x5B, kVkRightWindows = 0x5C;

}  // namespace corvane::platform
