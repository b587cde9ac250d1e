// The game's interaction prompts hung on people (PROMPT and PROMPT2), the watch over their use in every
// frame (the game's own use, a short F tap beside the person, E pressed for something else) and the
// list-menu keys while the plug-in's list menu is open.
#include <cstring>

#include "plugin/host/bindings.h"
#include "plugin/host/extensions.h"
#include "plugin/host/frame.h"
#include "plugin/host/host.h"
#include "plugin/host/host_commands.h"
#include "plugin/host/keys.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/native_shapes.h"
#include "plugin/scripts/scripts.h"

namespace corvane::plugin::scripts {
namespace {

using link::EntityId;

constexpr std::uint64_t kMake = 0x80354d9fd1e3c19full;
constexpr std::uint64_t kActivate = 0x1e2183cfa8476a5bull;
constexpr std::uint64_t kUsed = 0xbbcac00c33d6cc3cull;
constexpr std::uint64_t kExists = 0xbf3072e0cffae89eull;
constexpr std::uint64_t kRemove = 0x00f6e2618e1d85f7ull;
constexpr std::uint64_t kPersonExists = 0xd1f0e9882bd42914ull;
constexpr std::uint64_t kClosestVehicle = 0xc9bae7e4ad0ba2fcull;
constexpr std::uint64_t kControlPressed = 0xe224b6d0a7fbe8efull;
constexpr std::uint32_t kPromptKind = 0x86466347u;

constexpr std::uint64_t kSuppressMs = 20'000;
constexpr std::uint64_t kTypingTailMs = 899;
constexpr std::uint64_t kTapReleaseMs = 450;
constexpr std::uint64_t kYieldMs = 451;
constexpr std::uint64_t kAfterPrompt2Ms = 1001;
constexpr std::uint64_t kAfterPromptMs = 1201;
constexpr std::uint64_t kShortTapMs = 351;
constexpr std::uint64_t kMenuKeyHoldMs = 400;
constexpr std::uint16_t kKeyE = 'E', kKeyF = 'F';

// One prompt on one person. Handle 0 means none is up, and the default value is that empty state,
// so resetting the struct forgets the prompt.
struct PromptState {
  std::uint32_t handle = 0;
  EntityId person;
  char text[64] = {};
  bool usedSeen = false;
};

struct PromptKeys {
  bool captureWasOn = false;
  std::uint64_t captureEndedAt = 0;
  std::uint64_t fDownSince = 0, eDownSince = 0;
  bool prevE = false, prevF = false;
  std::uint64_t ePressAt = 0;
  bool usedDuringPress = false;
  bool prevUsed = false;
  bool pendingTap = false;
  std::uint64_t pendingSince = 0;
  std::uint64_t fPressAt = 0;
  std::uint64_t lastPromptAt = 0, lastPrompt2At = 0;
};

PromptState mainPrompt, secondPrompt;
PromptKeys keys;
// Set when the main prompt yields to E; show is shared, so until this time neither prompt can be
// put up.
std::uint64_t promptsSuppressedUntil = 0;

// With the existence check switched off a person counts as gone, which takes a standing prompt
// down at the end of its step.
bool personGone(const EntityId& person) { return isNativeSwitchedOff(kPersonExists) || !entityExists(person); }

// Clears the record even if the removal is switched off. A handle the game has already dropped is
// not removed again; with the existence check switched off the prompt counts as there.
void take(PromptState& p) {
  if (p.handle == 0) return;
  auto handle = static_cast<std::int32_t>(p.handle);
  bool there = isNativeSwitchedOff(kExists) || callNativeBoolArg(kExists, handle);
  if (there && !isNativeSwitchedOff(kRemove)) callNativeShape13(kRemove, handle);
  p = PromptState{};
}

// The same request may be repeated: equal person and cut text leave the standing prompt and its
// used flag alone. Otherwise the old prompt goes first, so after a failure the record is empty and
// the next call tries again.
void show(PromptState& p, const EntityId& person, const char* text) {
  if (person.isZero() || !text || !text[0] || nowMs() < promptsSuppressedUntil) {
    take(p);
    return;
  }
  char cut[64];
  copyTextBounded(cut, text, sizeof cut);
  if (p.handle != 0 && p.person == person && std::strcmp(p.text, cut) == 0) return;
  take(p);
  if (isNativeSwitchedOff(kMake) || isNativeSwitchedOff(kActivate) || !entityExists(person)) return;
  Native make(kMake);
  make.wide(kPromptKind).integer(0).integer(0).id(person);
  for (int i = 0; i < 6; ++i) make.integer(0);
  std::uint32_t handle = make.run().uint32();
  if (handle == 0) return;
  std::uint64_t promptText = textLabelNatives().promptText;
  if (promptText != 0) callNativeShape31(promptText, static_cast<std::int32_t>(handle), cut);
  callNativeShape13(kActivate, static_cast<std::int32_t>(handle));
  p.handle = handle;
  p.person = person;
  copyTextBounded(p.text, cut, sizeof p.text);
}

// Takes the prompt down and puts it up again, so that the game's used flag starts afresh.
void makeAgain(PromptState& p) {
  // Copies are needed because take clears the very fields show would otherwise read.
  EntityId person = p.person;
  char text[64];
  copyTextBounded(text, p.text, sizeof text);
  take(p);
  show(p, person, text);
}

bool used(std::uint32_t handle) { return callNativeBoolArg(kUsed, static_cast<std::int32_t>(handle)); }

// A vehicle stands within 6 m of the player; a switched-off search counts as one, so the F tap stays quiet.
bool vehicleNearPlayer() {
  EntityId player = playerPerson();
  if (player.isZero() || isNativeSwitchedOff(kPersonExists)) return false;
  if (isNativeSwitchedOff(kClosestVehicle)) return true;
  EntityId vehicle = nearestVehicle(positionOf(player), 6.0f, 0u);
  return !vehicle.isZero() && entityExists(vehicle);
}

void sendPromptUsed(std::uint64_t now) {
  lineBegin(link::MessageType::Prompt);
  lineAppendKey("id");
  lineAppendId(mainPrompt.person);
  lineAppendChar('}');
  lineSend();
  keys.lastPromptAt = now;
}

void mainPromptStep(std::uint64_t now) {
  PromptKeys& k = keys;
  bool e = keyHeld(kKeyE), f = keyHeld(kKeyF);
  bool slow = driverState().slowFlag;
  bool u = used(mainPrompt.handle);
  bool capture = typingCaptured();
  if (k.captureWasOn && !capture) k.captureEndedAt = now;
  k.captureWasOn = capture;
  // Keys struck while typing, and for 899 ms after, do not count for the prompt. The press times
  // are dropped but prevE and prevF keep following, so a key still held when the tail ends is not
  // taken for a new press.
  if (capture || (k.captureEndedAt != 0 && now - k.captureEndedAt <= kTypingTailMs)) {
    k.ePressAt = 0;
    k.fPressAt = 0;
    k.prevE = e;
    k.prevF = f;
    k.pendingTap = false;
    if (u) makeAgain(mainPrompt);  // a use while typing does not count
    k.prevUsed = false;
    return;
  }
  k.fDownSince = f ? (k.fDownSince == 0 ? now : k.fDownSince) : 0;
  k.eDownSince = e ? (k.eDownSince == 0 ? now : k.eDownSince) : 0;
  // A use reported with E or F down waits here for the release. With the key down since 5000, both
  // keys up at 5450 sends the use; up at 5460, or still down at 5451, drops it.
  if (k.pendingTap) {
    if (slow) {
      k.pendingTap = false;
    } else if (!e && !f) {
      k.pendingTap = false;
      if (now - k.pendingSince <= kTapReleaseMs) sendPromptUsed(now);
    } else if (now - k.pendingSince >= kYieldMs) {
      k.pendingTap = false;
    }
  }
  if (e && !k.prevE) {
    k.ePressAt = now;
    k.usedDuringPress = false;
  }
  k.prevE = e;
  if (u) k.usedDuringPress = true;
  // Judges an E press once, 451 ms after it began, whether or not the key is still down. If the
  // main prompt saw no use since, and the second had none for 1001 ms, E is taken as meant for
  // something else: the prompt comes down and stays away for 20 s.
  if (k.ePressAt != 0 && now - k.ePressAt >= kYieldMs) {
    k.ePressAt = 0;
    if (!k.usedDuringPress && now - k.lastPrompt2At >= kAfterPrompt2Ms) {
      removePrompt();
      promptsSuppressedUntil = now + kSuppressMs;
      lineBegin(link::MessageType::PromptYield);
      lineAppendChar('}');
      lineSend();
      return;
    }
  }
  // The game's own use. While the slow flag is set it is not sent, yet the prompt is made again
  // either way, so the next use shows as a new one.
  if (u && !k.prevUsed) {
    if (!slow) {
      if (e || f) {
        k.pendingTap = true;
        std::uint64_t since = f ? k.fDownSince : k.eDownSince;
        k.pendingSince = since != 0 ? since : now;
      } else {
        sendPromptUsed(now);
      }
    }
    makeAgain(mainPrompt);
    k.prevUsed = false;
    return;
  }
  if (f && !k.prevF) k.fPressAt = now;
  // A short F tap stands in for a use the game did not report: down at 2000 and up at 2350 counts,
  // up at 2351 does not. The waits after the last sent uses keep one press from being sent twice,
  // and the vehicle search comes last so that it runs when all else has passed.
  if (!f && k.prevF && k.fPressAt != 0) {
    if (!u && now - k.fPressAt < kShortTapMs && !k.pendingTap && !slow && now - k.lastPromptAt >= kAfterPromptMs &&
        now - k.lastPrompt2At >= kAfterPrompt2Ms && !personGone(mainPrompt.person) && !vehicleNearPlayer())
      sendPromptUsed(now);
    k.fPressAt = 0;
  }
  k.prevF = f;
  k.prevUsed = u;
  if (personGone(mainPrompt.person)) removePrompt();
}

void secondPromptStep(std::uint64_t now) {
  bool u2 = used(secondPrompt.handle);
  // Sent at once, without the main prompt's typing and release rules. The line is built before
  // makeAgain, because that can leave secondPrompt empty, for instance while prompts are
  // suppressed.
  if (u2 && !secondPrompt.usedSeen) {
    keys.lastPrompt2At = now;
    lineBegin(link::MessageType::Prompt2);
    lineAppendKey("id");
    lineAppendId(secondPrompt.person);
    lineAppendKey("text");
    lineAppendString(secondPrompt.text);
    lineAppendChar('}');
    lineSend();
    makeAgain(secondPrompt);
    return;
  }
  secondPrompt.usedSeen = u2;
  if (personGone(secondPrompt.person)) removePrompt2();
}

void listMenuKeys(std::uint64_t now) {
  ListMenuState& menu = listMenuState();
  if (!menu.open || isNativeSwitchedOff(kControlPressed)) return;
  struct Key {
    std::uint32_t control;
    const char* name;
  };
  static constexpr Key kKeys[] = {
      {0x911cb09eu, "up"}, {0x4403f97fu, "down"}, {0x43dbf61fu, "accept"}, {0x308588e6u, "back"}};
  for (const Key& key : kKeys) {
    if (!callNativeShape33(kControlPressed, 0, static_cast<std::int32_t>(key.control))) continue;
    // Wraps at both ends: with 5 items, up from 0 gives 4 and down from 4 gives 0.
    if (key.control == kKeys[0].control) menu.selected = (menu.selected < 1 ? menu.itemCount : menu.selected) - 1;
    else if (key.control == kKeys[1].control)
      menu.selected = menu.selected + 1 < menu.itemCount ? menu.selected + 1 : 0;
    menu.rebuildDeadline = now + kMenuKeyHoldMs;
    lineBegin(link::MessageType::LKey);
    lineAppendKey("k");
    lineAppendString(key.name);
    lineAppendIntField("hi", menu.selected);
    lineAppendChar('}');
    lineSend();
    return;
  }
}

}  // namespace

void showPrompt(const EntityId& person, const char* text) { show(mainPrompt, person, text); }
void showPrompt2(const EntityId& person, const char* text) { show(secondPrompt, person, text); }
void removePrompt() { take(mainPrompt); }
void removePrompt2() { take(secondPrompt); }
// Moves only while a main prompt is up, since mainPromptStep notes the end of typing; 0 until
// then.
std::uint64_t captureEndedAt() { return keys.captureEndedAt; }

// Labels are resolved first because either step may put its prompt up again. Both steps ask the
// game about their handle, hence the checks for 0.
void promptSection() {
  std::uint64_t now = nowMs();
  resolveTextLabelNatives();
  if (mainPrompt.handle != 0) mainPromptStep(now);
  if (secondPrompt.handle != 0) secondPromptStep(now);
  listMenuKeys(now);
}

}  // namespace corvane::plugin::scripts
