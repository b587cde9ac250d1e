// The keyboard on POSIX: a simulated desktop. There are no game windows here, so the "system" is this
// file: a key state, Caps Lock, the window in front, a layout (US letters and digits, an AltGr layer with
// @ on Q, the euro sign on E and ² on 2, and a dead circumflex on the key 0xDC) and a record of the
// synthetic input sent. The keyboard thread waits for events that press() hands it, one at a time, and
// runs the hook on them, as the system runs a low-level hook on the thread that installed it.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/keyboard.h"
#include "platform/posix/desktop_posix.h"

namespace corvane::platform {
namespace {

std::atomic<std::uint8_t> keyState[256];  // 1 while down
std::atomic<bool> capsToggled{false};
std::atomic<bool> gameInFront{true};
// The layout's pending dead key; only the keyboard thread translates (the tests' own thread when none runs).
char16_t pendingDead = 0;

// The one event on its way from press() to the keyboard thread.
std::mutex mutex;  // guards everything below
std::condition_variable wake;
std::condition_variable answered;
KeyHook hook = nullptr;
bool running = false;
bool quitRequested = false;
bool eventWaiting = false;
bool answerReady = false;
KeyEvent waitingEvent;
bool hiddenAnswer = false;
pthread_t thread;
std::mutex pressMutex;  // one press at a time; taken before mutex

constexpr int kSentKept = 256;
KeyInput sent[kSentKept];  // guarded by mutex
int sentCount = 0;

void* keyboardThread(void*) {
  std::unique_lock lock(mutex);
  while (!quitRequested) {
    if (!eventWaiting) {
      wake.wait(lock);
      continue;
    }
    KeyEvent event = waitingEvent;
    eventWaiting = false;
    KeyHook current = hook;
    lock.unlock();
    bool hidden = current && current(event);
    lock.lock();
    hiddenAnswer = hidden;
    answerReady = true;
    answered.notify_all();
  }
  running = false;
  answered.notify_all();
  return nullptr;
}

void followEvent(std::uint16_t virtualKey, bool down) {
  if (virtualKey == kVkCapital && down && keyState[virtualKey].load() == 0) capsToggled = !capsToggled.load();
  keyState[virtualKey & 0xff] = down ? 1 : 0;
}

bool press(const KeyEvent& event) {
  std::lock_guard one(pressMutex);
  bool hidden = false;
  {
    std::unique_lock lock(mutex);
    if (running) {
      waitingEvent = event;
      eventWaiting = true;
      answerReady = false;
      wake.notify_all();
      answered.wait(lock, [] { return answerReady || !running; });
      hidden = answerReady && hiddenAnswer;
    }
  }
  followEvent(event.virtualKey, event.down);
  return !hidden;
}

void setGameInFront(bool inFront) { gameInFront = inFront; }

int takeSentInputs(KeyInput* out, int room) {
  std::lock_guard lock(mutex);
  int n = sentCount < room ? sentCount : room;
  for (int i = 0; i < n; ++i) out[i] = sent[i];
  for (int i = n; i < sentCount; ++i) sent[i - n] = sent[i];
  sentCount -= n;
  return n;
}

void reset() {
  for (auto& key : keyState) key = 0;
  capsToggled = false;
  gameInFront = true;
  pendingDead = 0;
  std::lock_guard lock(mutex);
  sentCount = 0;
}

constexpr KeyboardSimulation kSimulation{press, setGameInFront, takeSentInputs, reset};

bool down(const std::uint8_t* state, std::uint16_t key) { return (state[key] & 0x80) != 0; }

char16_t withCircumflex(char16_t c) {
  switch (c) {
    case u'a': return u'\u00e2';
    case u'e': return u'\u00ea';
    case u'i': return u'\u00ee';
    case u'o': return u'\u00f4';
    case u'u': return u'\u00fb';
    case u'A': return u'\u00c2';
    case u'E': return u'\u00ca';
    case u'I': return u'\u00ce';
    case u'O': return u'\u00d4';
    case u'U': return u'\u00db';
    default: return 0;
  }
}

// The character of a key without any dead key, 0 for none.
char16_t plainCharacter(std::uint16_t key, const std::uint8_t* state) {
  bool shift = down(state, kVkShift) || down(state, kVkLeftShift) || down(state, kVkRightShift);
  bool control = down(state, kVkControl);
  bool alt = down(state, kVkMenu);
  if (control && alt) {
    if (key == 'Q') return u'@';
    if (key == 'E') return u'\u20ac';
    if (key == '2') return u'\u00b2';
    return 0;
  }
  if (key >= 'A' && key <= 'Z') {
    if (control) return static_cast<char16_t>(key - 'A' + 1);
    bool upper = shift != ((state[kVkCapital] & 1) != 0);
    return static_cast<char16_t>(upper ? key : key - 'A' + 'a');
  }
  if (key >= '0' && key <= '9') return shift ? u")!@#$%^&*("[key - '0'] : static_cast<char16_t>(key);
  if (key == 0x20) return u' ';
  if (key == 0xBF) return shift ? u'?' : u'/';  // the slash key of a US layout
  if (key == 0x0D) return u'\r';
  if (key == 0x08) return 8;
  if (key == 0x09) return 9;
  return 0;
}

}  // namespace

bool simulatedGameInFront() { return gameInFront.load(); }

bool startKeyboardHook(KeyHook newHook) {
  std::lock_guard lock(mutex);
  if (running) return false;
  hook = newHook;
  quitRequested = false;
  eventWaiting = false;
  if (::pthread_create(&thread, nullptr, keyboardThread, nullptr) != 0) return false;
  running = true;
  return true;
}

void stopKeyboardHook() {
  {
    std::lock_guard lock(mutex);
    if (!running) return;
    quitRequested = true;
    wake.notify_all();
  }
  ::pthread_join(thread, nullptr);
  std::lock_guard lock(mutex);
  hook = nullptr;
}

bool keyDownNow(std::uint16_t virtualKey) {
  auto is = [](std::uint16_t key) { return keyState[key & 0xff].load() != 0; };
  switch (virtualKey) {
    case kVkShift: return is(kVkShift) || is(kVkLeftShift) || is(kVkRightShift);
    case kVkControl: return is(kVkControl) || is(kVkLeftControl) || is(kVkRightControl);
    case kVkMenu: return is(kVkMenu) || is(kVkLeftMenu) || is(kVkRightMenu);
    default: return is(virtualKey);
  }
}

bool capsLockOn() { return capsToggled.load(); }

int translateKey(std::uint16_t virtualKey, std::uint16_t, const std::uint8_t* state, char16_t* out, int room) {
  if (room < 2) return 0;
  constexpr std::uint16_t kDeadCircumflex = 0xDC;
  bool altGr = down(state, kVkControl) && down(state, kVkMenu);
  if (virtualKey == kDeadCircumflex && !altGr) {
    out[0] = u'^';
    if (pendingDead) {  // the accent twice: both come out, and nothing stays pending
      out[1] = u'^';
      pendingDead = 0;
      return 2;
    }
    pendingDead = u'^';
    return -1;
  }
  char16_t c = plainCharacter(virtualKey, state);
  if (c == 0) return 0;
  if (!pendingDead) {
    out[0] = c;
    return 1;
  }
  pendingDead = 0;
  if (c == u' ') {
    out[0] = u'^';
    return 1;
  }
  if (char16_t composed = withCircumflex(c)) {
    out[0] = composed;
    return 1;
  }
  out[0] = u'^';
  out[1] = c;
  return 2;
}

std::uint16_t scanCodeOf(std::uint16_t virtualKey) {
  // A fixed table is enough for the simulation; only the pairing of key and code matters to callers.
  return static_cast<std::uint16_t>(virtualKey == 0 ? 0 : 0x100 + virtualKey);
}

void sendKeyInputs(const KeyInput* inputs, int count) {
  std::lock_guard lock(mutex);
  for (int i = 0; i < count; ++i) {
    if (sentCount == kSentKept) {
      for (int k = 1; k < kSentKept; ++k) sent[k - 1] = sent[k];
      --sentCount;
    }
    sent[sentCount++] = inputs[i];
    keyState[inputs[i].virtualKey & 0xff] = inputs[i].up ? 0 : 1;
  }
}

const KeyboardSimulation* keyboardSimulation() { return &kSimulation; }

}  // namespace corvane::platform
