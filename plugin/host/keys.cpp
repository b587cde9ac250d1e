/*
 * Decides for each keyboard event whether the game may see it, and passes the events Corvane.exe
 * should hear to the game thread through a ring. The hook updates its key table, queues the event,
 * may start typing capture, and only then chooses to hide or pass the key. Once per frame the
 * report step sends the queued events over the link, or throws them away when the link has been
 * down long enough. Commands from the link change the same atomic settings the hook reads, and
 * VKEY presses wait in slots of their own until their times come. registerKeyboard ties all of
 * this to the dispatcher and the frame sections.
 */
#include "plugin/host/keys.h"

#include <atomic>

#include "common/link_args.h"
#include "platform/embedded.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/exports.h"
#include "plugin/host/extensions.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/link.h"

namespace corvane::plugin {
namespace {

using platform::KeyEvent;

struct RingEntry {
  std::uint16_t key;
  std::uint8_t down;
  std::uint32_t character;  // one UTF-16 unit, 0 for none
};

// Written by the keyboard thread only (entries, write count), read by the game thread (read index).
RingEntry ring[kKeyRingSize];
// Both counters run on without being reduced; the modulo is taken only when a slot is addressed.
// Their difference is the number of waiting events, so equal means empty and 256 apart means full,
// and this still holds when they wrap, because 256 divides 2 to the 32nd.
std::atomic<std::uint32_t> writeCount{0};
std::atomic<std::uint32_t> readIndex{0};

// Written by the keyboard thread; keyHeld reads it from the game thread.
std::uint8_t keyState[256];
bool shiftFlag = false, controlFlag = false, altFlag = false, capsFlag = false;
// False until the first event in the game window, when the Caps Lock state is read from the
// system; after that the hook follows it by counting presses.
bool capsTaken = false;

// Set by KEYS on the game thread, read by the hook.
std::atomic<std::uint16_t> menu{114};
// 0 means there is no talk key.
std::atomic<std::uint16_t> talk{0};
std::atomic<std::uint16_t> watched[kWatchedKeys] = {114, 78};
std::atomic<int> watchedCount{2};

std::atomic<bool> captured{false};
// Time at which the hook's own capture ends; 0 while capture is off or was turned on by CAPTURE,
// which has no time limit.
std::atomic<std::uint64_t> captureDeadline{0};

std::atomic<bool> eWatch{false};
std::atomic<bool> eOwned{false};
// Compared with nowMs, so 0 means no hold.
std::atomic<std::uint64_t> eHold{0};
std::atomic<std::uint64_t> ePressed{0};
std::atomic<std::uint64_t> fPressed{0};

// Game thread only.
std::uint64_t lastNoticeMs = 0;

// A slot goes from free to waiting to pressed and back to free; both times are absolute nowMs
// values.
struct VkeyPress {
  std::uint16_t key;  // 0: a free slot
  std::uint16_t modifiers;
  std::uint64_t pressAt;
  std::uint64_t releaseAt;
  std::uint8_t pressed;
};
VkeyPress vkeys[kVkeySlots];

constexpr std::uint16_t kKeyE = 'E';
constexpr std::uint16_t kKeyF = 'F';

bool isWatched(std::uint16_t key) {
  int n = watchedCount.load(std::memory_order_relaxed);
  for (int i = 0; i < n && i < kWatchedKeys; ++i)
    if (watched[i].load(std::memory_order_relaxed) == key) return true;
  return false;
}

bool isShift(std::uint16_t k) {
  return k == platform::kVkShift || k == platform::kVkLeftShift || k == platform::kVkRightShift;
}
bool isControl(std::uint16_t k) {
  return k == platform::kVkControl || k == platform::kVkLeftControl || k == platform::kVkRightControl;
}
bool isAlt(std::uint16_t k) {
  return k == platform::kVkMenu || k == platform::kVkLeftMenu || k == platform::kVkRightMenu;
}

// The typed character of a press while typing is captured: one unit of 32 or more, else 0. A dead key
// is translated once more so that its accent does not fall on the next key.
std::uint32_t typedCharacter(const KeyEvent& event) {
  std::uint8_t state[256] = {};
  // The live query covers a Shift pressed while another window was in front, which the flag never
  // saw.
  if (shiftFlag || platform::keyDownNow(platform::kVkShift)) {
    state[platform::kVkShift] = 0x80;
    state[platform::kVkLeftShift] = 0x80;
  }
  // Control without Alt is left out of the table on purpose, so Control+A is translated as a plain
  // A and not as a control character.
  if (controlFlag && (event.altFlag || altFlag)) {  // AltGr
    state[platform::kVkControl] = 0x80;
    state[platform::kVkMenu] = 0x80;
    state[platform::kVkLeftControl] = 0x80;
    state[platform::kVkRightMenu] = 0x80;
  }
  if (capsFlag) state[platform::kVkCapital] = 0x01;
  char16_t units[4] = {};
  int n = platform::translateKey(event.virtualKey, event.scanCode, state, units, 4);
  if (n < 0) {
    platform::translateKey(event.virtualKey, event.scanCode, state, units, 4);
    return 0;
  }
  // Backspace (8) and Enter (13) give 0 here and are told apart by their key code; a key that
  // yields several units gives 0 too.
  return n == 1 && units[0] >= 32 ? units[0] : 0;
}

void queueEvent(std::uint16_t key, bool down, std::uint32_t character) {
  std::uint32_t count = writeCount.load(std::memory_order_relaxed);
  // The acquire pairs with the release in keyReportStep, so a slot is written again only after its
  // old entry has been read. With 300 written and 44 read the ring is full; with 45 read the new
  // entry goes to slot 300 % 256 = 44.
  if (count - readIndex.load(std::memory_order_acquire) >= kKeyRingSize) return;  // full: the event is lost
  ring[count % kKeyRingSize] = RingEntry{key, static_cast<std::uint8_t>(down ? 1 : 0), character};
  writeCount.store(count + 1, std::memory_order_release);
}

// Shift, Control and Alt are read at the moment of sending; the ring entry does not carry them.
void sendKey(const RingEntry& entry) {
  lineBegin(link::MessageType::Key);
  lineAppendIntField("vk", entry.key);
  lineAppendBoolField("down", entry.down != 0);
  lineAppendBoolField("shift", platform::keyDownNow(platform::kVkShift));
  lineAppendIntField("ch", entry.character);
  lineAppendBoolField("ctrl", platform::keyDownNow(platform::kVkControl));
  lineAppendBoolField("alt", platform::keyDownNow(platform::kVkMenu));
  lineAppendChar('}');
  lineSend();
}

void keysCommand(CommandArgs& args) { setKeyList(args.next()); }
void captureCommand(CommandArgs& args) { setCapture(link::parseIntArg(args.next()) != 0); }
void vkeyCommand(CommandArgs& args) {
  // Each argument gets its own statement because C++ leaves the evaluation order of call arguments
  // open, and the values must be taken in line order.
  std::int64_t key = link::parseIntArg(args.next());
  std::int64_t modifiers = link::parseIntArg(args.next());
  std::int64_t delay = link::parseIntArg(args.next());
  std::int64_t hold = link::parseIntArg(args.next());
  queueVirtualKey(key, modifiers, delay, hold);
}

bool startKeyboard() { return platform::startKeyboardHook(keyboardHookDecision); }
void stopKeyboard() { platform::stopKeyboardHook(); }

}  // namespace

bool keyboardHookDecision(const KeyEvent& event) {
  std::uint16_t key = event.virtualKey & 0xff;
  std::uint64_t now = nowMs();
  // Events for other windows and injected ones pass through unreported. Releases still clear the
  // table, so a key let go after switching away does not stay marked as held.
  if (!platform::gameWindowInFront() || event.injected) {
    if (!event.down) std::atomic_ref<std::uint8_t>(keyState[key]).store(0, std::memory_order_relaxed);
    return false;
  }

  if (!capsTaken) {
    capsTaken = true;
    capsFlag = platform::capsLockOn();
  }
  // Must be read before the store below: the old value is what separates a first press from the
  // repeats of a held key.
  std::uint8_t previous = keyState[key];
  std::atomic_ref<std::uint8_t>(keyState[key]).store(event.down ? 1 : 0, std::memory_order_relaxed);
  if (isShift(key)) shiftFlag = event.down;
  if (isControl(key)) controlFlag = event.down;
  if (isAlt(key)) altFlag = event.down;
  bool fresh = event.down && previous == 0;
  if (key == platform::kVkCapital && fresh) capsFlag = !capsFlag;

  bool capturing = captured.load(std::memory_order_relaxed);
  // Repeats count only during capture, where a held letter or Backspace should repeat in the text
  // box; otherwise a held key is queued once for its press and once for its release.
  if (!event.down || fresh || capturing) {
    std::uint16_t menuKey = menu.load(std::memory_order_relaxed);
    std::uint16_t talkKey = talk.load(std::memory_order_relaxed);
    bool startKey = fresh && !capturing && (key == menuKey || (talkKey != 0 && key == talkKey));
    if (capturing || isWatched(key)) {
      // Uses the capture state from before this event, so the key that opens the text box does not
      // type its own letter into it.
      std::uint32_t character = event.down && capturing ? typedCharacter(event) : 0;
      // Capture starts here and does not wait for CAPTURE to come back from the program, so what
      // is typed in the first 1500 ms does not reach the game.
      if (startKey) {
        captureDeadline.store(now + kCaptureHoldMs, std::memory_order_relaxed);
        captured.store(true, std::memory_order_relaxed);
      }
      queueEvent(key, event.down, character);
    }
  }

  // Loaded again because the block above may just have set it: the opening press is hidden as
  // well. Alt, the Windows keys and Alt combinations pass, which keeps window switching working.
  if (captured.load(std::memory_order_relaxed)) {
    bool passes = isAlt(key) || key == platform::kVkLeftWindows || key == platform::kVkRightWindows || event.altFlag;
    if (!passes) return true;
  }

  bool plainDown = event.down && !event.system;
  // Repeats refresh this time too, so it marks the latest key-down and not the start of the press.
  if (key == kKeyF && plainDown) fPressed.store(now, std::memory_order_relaxed);
  if (key == kKeyE) {
    if (plainDown && eWatch.load(std::memory_order_relaxed)) ePressed.store(now, std::memory_order_relaxed);
    // During capture E gets this far only with Alt held, and is then left to the game.
    if (!captured.load(std::memory_order_relaxed)) {
      std::uint64_t hold = eHold.load(std::memory_order_relaxed);
      if (eOwned.load(std::memory_order_relaxed)) {
        // Any E event inside the hold renews it: with a deadline of 5000, an event at 4800 moves
        // it to 5400. A held E therefore stays hidden until 600 ms pass without an event.
        if (now < hold) eHold.store(now + 600, std::memory_order_relaxed);
        return true;
      }
      if (now < hold) {
        eHold.store(now + 600, std::memory_order_relaxed);
        return true;
      }
    }
  }
  return false;
}

// Takes the count once, so events queued during the step wait for the next call.
void keyReportStep() {
  std::uint32_t count = writeCount.load(std::memory_order_acquire);
  std::uint32_t read = readIndex.load(std::memory_order_relaxed);
  if (read == count) return;
  if (!linkOpen()) {
    LinkCounters link = linkCounters();
    std::uint64_t now = nowMs();
    // The events stay in the ring meanwhile and are sent if the link returns in time. After a loss
    // at 10000 they are kept until 17999 and dropped from 18000; with no loss on record they are
    // dropped at once.
    if (link.lastLossMs != 0 && now - link.lastLossMs < 8000) return;  // the program may be back soon
    std::uint16_t menuKey = menu.load(std::memory_order_relaxed);
    for (; read != count; ++read) {
      const RingEntry& entry = ring[read % kKeyRingSize];
      if (entry.key != menuKey || !entry.down) continue;
      // At most one notice in 4 s, and none in the first 15 s after the start; further menu
      // presses in the same pass find lastNoticeMs equal to now and stay silent.
      if (now - lastNoticeMs > 4000 && now - pluginStartMs() > 15'000) {
        lastNoticeMs = now;
        hostLog(link.starts != 0 ? "Corvane is still connecting... try again in a moment" : "Corvane is starting...");
      }
    }
    readIndex.store(count, std::memory_order_release);
    return;
  }
  // A send that closes the link leaves the rest for the closed-link rules of the next frames.
  for (; read != count && linkOpen(); ++read) sendKey(ring[read % kKeyRingSize]);
  // Frees the slots for the hook, so it must come after the entries have been sent.
  readIndex.store(read, std::memory_order_release);
}

void endCaptureWhenDue() {
  std::uint64_t deadline = captureDeadline.load(std::memory_order_relaxed);
  if (deadline != 0 && nowMs() >= deadline) endTypingCapture();
}

void endTypingCapture() {
  captured.store(false, std::memory_order_relaxed);
  // Without this endCaptureWhenDue would find the old deadline passed on every later frame.
  captureDeadline.store(0, std::memory_order_relaxed);
}

bool typingCaptured() { return captured.load(std::memory_order_relaxed); }

bool keyHeld(std::uint16_t virtualKey) {
  // The table holds plain bytes, so access shared between the threads goes through atomic_ref.
  return std::atomic_ref<std::uint8_t>(keyState[virtualKey & 0xff]).load(std::memory_order_relaxed) != 0;
}

// The position decides the role, and zeros count as positions but take no watched slot. "114,0,69"
// sets the menu key to 114, turns the talk key off and watches 114 and 69. A zero in first place
// keeps the former menu key, and a list of one item keeps the former talk key.
void setKeyList(char* list) {
  char* cursor = list;
  int index = 0;
  int stored = 0;
  while (char* item = link::nextItem(cursor, ',')) {
    auto key = static_cast<std::uint16_t>(link::parseIntArg(item) & 0xff);
    if (index == 0 && key != 0) menu.store(key, std::memory_order_relaxed);
    if (index == 1) talk.store(key, std::memory_order_relaxed);
    ++index;
    if (key != 0 && stored < kWatchedKeys) watched[stored++].store(key, std::memory_order_relaxed);
  }
  watchedCount.store(stored, std::memory_order_relaxed);
}

void setCapture(bool on) {
  if (on) {
    captured.store(true, std::memory_order_relaxed);
    // Drops the hook's time limit, so that endCaptureWhenDue does not end a capture the program
    // has confirmed.
    captureDeadline.store(0, std::memory_order_relaxed);
    return;
  }
  std::uint64_t deadline = captureDeadline.load(std::memory_order_relaxed);
  // An off that arrives within the 1500 ms is ignored, not postponed; capture then ends by the
  // deadline unless an on comes first.
  if (deadline != 0 && nowMs() < deadline) return;  // the hook's own hold still runs
  endTypingCapture();
}

std::uint16_t menuKey() { return menu.load(std::memory_order_relaxed); }
std::uint16_t talkKey() { return talk.load(std::memory_order_relaxed); }

// The caller's array needs room for kWatchedKeys entries, the most setKeyList stores.
int watchedKeys(std::uint16_t* out) {
  int n = watchedCount.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i) out[i] = watched[i].load(std::memory_order_relaxed);
  return n;
}

void queueVirtualKey(std::int64_t key, std::int64_t modifiers, std::int64_t delayMs, std::int64_t holdMs) {
  if (key < 1 || key > 255) return;
  if (holdMs < 60) holdMs = 160;
  for (VkeyPress& slot : vkeys) {
    if (slot.key != 0) continue;
    std::uint64_t now = nowMs();
    // A negative delay presses at once; the times are unsigned from here on.
    std::uint64_t pressAt = now + static_cast<std::uint64_t>(delayMs > 0 ? delayMs : 0);
    // The release is counted from the planned press: at 1000, a delay of 200 and a hold of 30 give
    // a press at 1200 and, with the hold raised to 160, a release at 1360.
    slot = VkeyPress{static_cast<std::uint16_t>(key), static_cast<std::uint16_t>(modifiers), pressAt,
                     pressAt + static_cast<std::uint64_t>(holdMs), 0};
    return;
  }
}

// Each slot takes at most one step per call, so a press that comes late is still followed by its
// release in a later call and never in the same one.
void pressQueuedKeys() {
  struct Modifier {
    std::uint16_t bit;
    std::uint16_t key;
  };
  static constexpr Modifier kModifiers[] = {{1, platform::kVkControl}, {2, platform::kVkShift}, {4, platform::kVkMenu}};
  std::uint64_t now = nowMs();
  for (VkeyPress& slot : vkeys) {
    if (slot.key == 0) continue;
    // Room for the three modifiers and the key itself.
    platform::KeyInput inputs[4];
    int n = 0;
    auto add = [&](std::uint16_t key, bool up) { inputs[n++] = {key, platform::scanCodeOf(key), up}; };
    if (!slot.pressed) {
      if (now < slot.pressAt) continue;
      // A press that falls due at the wrong moment is dropped, not delayed. The release below has
      // no such test, so a key already pressed is let go even during capture or behind another
      // window.
      if (typingCaptured() || !platform::gameWindowInFront()) {
        slot.key = 0;
        continue;
      }
      for (const Modifier& m : kModifiers)
        if (slot.modifiers & m.bit) add(m.key, false);
      add(slot.key, false);
      platform::sendKeyInputs(inputs, n);
      slot.pressed = 1;
    } else if (now >= slot.releaseAt) {
      // The reverse of the press: modifiers 5 send Control, Alt, key down, then key, Alt, Control
      // up.
      add(slot.key, true);
      for (int i = 2; i >= 0; --i)
        if (slot.modifiers & kModifiers[i].bit) add(kModifiers[i].key, true);
      platform::sendKeyInputs(inputs, n);
      slot.key = 0;
    }
  }
}

void setEWatch(bool on) { eWatch.store(on, std::memory_order_relaxed); }
void setEOwned(bool on) { eOwned.store(on, std::memory_order_relaxed); }
void setEHoldDeadline(std::uint64_t ms) { eHold.store(ms, std::memory_order_relaxed); }
std::uint64_t eHoldDeadline() { return eHold.load(std::memory_order_relaxed); }
std::uint64_t ePressTime() { return ePressed.load(std::memory_order_relaxed); }
std::uint64_t fPressTime() { return fPressed.load(std::memory_order_relaxed); }

int queuedKeys(QueuedKey* out, int room) {
  std::uint32_t count = writeCount.load(std::memory_order_acquire);
  int n = 0;
  for (std::uint32_t i = readIndex.load(std::memory_order_relaxed); i != count && n < room; ++i, ++n) {
    const RingEntry& entry = ring[i % kKeyRingSize];
    out[n] = QueuedKey{entry.key, entry.down != 0, entry.character};
  }
  return n;
}

// Writes the state of both threads, including the hook's plain flags, so the hook must not run
// meanwhile. The default keys repeat the initial values at the top and must change with them.
void resetKeyboardState() {
  writeCount.store(0);
  readIndex.store(0);
  for (auto& s : keyState) s = 0;
  shiftFlag = controlFlag = altFlag = capsFlag = capsTaken = false;
  menu = 114;
  talk = 0;
  watched[0] = 114;
  watched[1] = 78;
  watchedCount = 2;
  endTypingCapture();
  eWatch = false;
  eOwned = false;
  eHold = 0;
  ePressed = 0;
  fPressed = 0;
  lastNoticeMs = 0;
  for (VkeyPress& slot : vkeys) slot = VkeyPress{};
}

void registerKeyboard() {
  registerCommand(CommandWord::Keys, keysCommand);
  registerCommand(CommandWord::Capture, captureCommand);
  registerCommand(CommandWord::VKey, vkeyCommand);
  setKeyboardHooks(KeyboardHooks{startKeyboard, stopKeyboard});
  // The same step serves both link states: it forwards while linked and drains while not.
  registerFrameWork(FrameSection::PipeClosed, keyReportStep);
  registerFrameWork(FrameSection::KeyForwarding, keyReportStep);
  registerFrameWork(FrameSection::SyntheticKeys, pressQueuedKeys);
  registerFrameWork(FrameSection::FrameCount, endCaptureWhenDue);
  // A capture turned on by CAPTURE has no deadline, so without this hook a lost program would
  // leave the keys hidden from the game.
  setLinkDroppedHook(endTypingCapture);
}

CORVANE_EXPORT const platform::KeyboardSimulation* corvaneKeyboardSimulation() {
  return platform::keyboardSimulation();
}

}  // namespace corvane::plugin
