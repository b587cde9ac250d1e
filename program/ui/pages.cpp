/*
 * Turns key messages into changes of the HUD's page stack. A message first stores the held
 * modifiers, then passes through uiKey, which tries the hot keys in order and hands what is left
 * to the phone pages or the text box. The stack, the typed text, the target and the list
 * selections are shared UI state, changed under its mutex, while capture commands and uiDirty
 * follow once the lock is released. A snapshot hook separately gives the hint about the phone key.
 */
#include "program/ui/pages.h"

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/port.h"
#include "program/dialogue/decisions.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/ui_port.h"
#include "program/link/web_port.h"
#include "program/speech/local/stt.h"
#include "program/templates/phone_port.h"
#include "program/ui/game_apps.h"
#include "program/ui/keynames.h"
#include "program/ui/phone.h"
#include "program/ui/text_box.h"
#include "program/vehicles/carmenu.h"

namespace corvane::ui {
namespace {

constexpr std::string_view kNoSettingsPage =
    "The settings page in the game needs DOVU's UI kit (DOVU 0.4 or later). Everything is on the dashboard too.";

// The push-to-talk key: it matches, or its release while recording (the modifiers may have changed).
bool isPtt(const Config& config, std::int64_t vk, const KeyState& keys) {
  if (keyIs(config.KeyPtt, vk, keys.modState)) return true;
  // Compares the low byte alone. With Ctrl+V set (0x156), letting go of Ctrl first makes the V
  // release arrive with no modifiers; keyIs would refuse it and the recording would never end.
  return keys.pttHeld && config.KeyPtt != 0 && vk == (config.KeyPtt & 0xFF);
}

// With the settings page available, an open HUD is closed before the page is asked for. Otherwise
// only a notice appears and the HUD stays as it was.
void gameMenuKey(bool open) {
  if (gameSettingsPageOn()) {
    if (open) closeMenu();
    sendCmd(cmd::appOpen());
    return;
  }
  portOf<link::UiPort>()->uiNote("info", "Corvane", kNoSettingsPage);
}

}  // namespace

bool keyIs(std::int64_t configured, std::int64_t vk, std::int64_t modState) {
  if (configured == 0 || vk != (configured & 0xFF)) return false;
  std::int64_t wanted = configured & 0x700;
  std::int64_t held = modState & 0x700;
  // Equality, not a subset: 0x154 matches with 0x100 held but not with Ctrl and Shift together
  // (0x300).
  if (wanted != 0) return held == wanted;
  return (held & 0x500) == 0;
}

void openMenu(Page page, const std::string& target) {
  {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    state.menuOpen = true;
    // An empty stack means the HUD was closed. closeMenu leaves the old target behind, so it is
    // dropped here; opening over another page keeps both text and target.
    if (state.pageStack.empty()) {
      state.typed.clear();
      state.talkTarget.clear();
    }
    if (!target.empty()) state.talkTarget = target;
    state.pageStack = {page};
  }
  sendCmd(cmd::capture(true));
  uiDirty();
}

void closeMenu() {
  {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    state.pickMode = false;
    state.optsOpen = false;
    // The flag is tested and cleared under the lock, so one started animation gets one stop
    // command.
    if (state.phoneAnimOn) {
      state.phoneAnimOn = false;
      sendCmd(cmd::phoneAnimOff());  // never blocks, so safe under the UI lock
    }
    state.menuOpen = false;
    state.pageStack.clear();
    state.typed.clear();
  }
  sendCmd(cmd::capture(false));
  uiDirty();
}

void toTextBox() {
  {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    state.pageStack = {kTextBox};
  }
  uiDirty();
}

void startTyping(const std::string& id) {
  {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    state.talkTarget = id;
    state.pageStack = {kTextBox};
  }
  uiDirty();
}

void pop() {
  {
    UiState& state = uiState();
    std::unique_lock lock(state.mutex);
    if (state.pageStack.size() > 1) {
      state.pageStack.pop_back();
      lock.unlock();
      uiDirty();
      return;
    }
  }
  // Reached only after the block above has released the lock, because closeMenu takes it again.
  closeMenu();
}

void keyList(Page page, int count, std::int64_t vk, const std::function<void(int)>& enter) {
  int sel = 0;
  {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    auto it = state.pageSel.find(page);
    sel = it == state.pageSel.end() ? 0 : it->second;
    // Adding count before subtracting keeps the value from going negative: with 5 rows, Up from
    // row 0 gives (0 + 5 - 1) % 5 = 4.
    if (count > 0 && vk == 38) sel = (sel + count - 1) % count;
    if (count > 0 && vk == 40) sel = (sel + 1) % count;
    state.pageSel[page] = sel;
  }
  // These run after the lock is released, since pop, closeMenu and the callback may take it. A
  // stored selection beyond a shortened list makes Enter do nothing.
  if (vk == 8) pop();
  else if (vk == 13 && sel < count) enter(sel);
  else if (vk == 27) closeMenu();
  uiDirty();
}

void uiKey(std::int64_t vk, bool down, std::int64_t ch) {
  ConfigRef config = C();
  KeyState& keys = keyState();
  if (down) portOf<link::WebPort>()->modKeyDown(vk);
  bool open = false;
  Page page = 0;
  {
    UiState& state = uiState();
    std::lock_guard lock(state.mutex);
    open = state.menuOpen;
    page = cur(state);
  }
  if (down && vehicles::carMenuKey(vk)) return;
  bool typing = open && isTypingPage(page);

  if (isPtt(*config, vk, keys)) {
    // A release while recording always ends the recording, whatever page is open meanwhile.
    if (!down && keys.pttHeld) {
      keys.pttHeld = false;
      speech::pttUp();
      return;
    }
    // While a typing page is open, a press of the push-to-talk key falls through to the steps
    // below, so its character can still be typed. Elsewhere the key is swallowed, and pttHeld
    // keeps repeated presses from starting a second recording.
    if (!typing) {
      if (down && !keys.pttHeld) {
        keys.pttHeld = true;
        speech::pttDown();
      }
      return;
    }
  }
  // From here on releases have no meaning; only push-to-talk needs them.
  if (!down) return;

  if (keyIs(config->KeyGameMenu, vk, keys.modState) && !typing) return gameMenuKey(open);
  if (keyIs(config->KeyContinue, vk, keys.modState) && !open) {
    runInBackground("continueScene", [](std::stop_token) { dialogue::continueScene(); });
    return;
  }
  // On a page other than the contact list the phone key is not consumed here and goes on to the
  // later steps.
  if (keyIs(config->KeyPhone, vk, keys.modState)) {
    if (!open) return openPhone();
    if (page == kContacts) return closeMenu();
  }
  bool menuKey = keyIs(config->KeyMenu, vk, keys.modState);
  bool talkKey = keyIs(config->KeyTalk, vk, keys.modState);
  // Phone pages take the key before the general menu and talk handling. On pages other than the
  // list and the thread, even the menu and talk keys go to the page.
  if (open && isPhonePage(page)) {
    if ((menuKey || talkKey) && (page == kContacts || page == kThread)) return closeMenu();
    return keyPhone(page, vk, ch);
  }
  if (menuKey) {
    if (open) return closeMenu();
    return openMenu(kTextBox);
  }
  if (talkKey) {
    if (!open) return openMenu(kTextBox);
    if (page != kTextBox) toTextBox();
    return;
  }
  if (!open) return;
  if (page == kTextBox) keyTyping(vk, ch);
}

void onKeyMessage(std::int64_t vk, bool down, bool shift, bool ctrl, bool alt, std::int64_t ch) {
  // Must be stored before uiKey runs, because keyIs compares against these bits; Ctrl with Shift
  // gives 0x300.
  keyState().modState = (ctrl ? 0x100 : 0) + (shift ? 0x200 : 0) + (alt ? 0x400 : 0);
  uiKey(vk, down, ch);
}

void uiOnSnapshot(const Snapshot* world) {
  ConfigRef config = C();
  if (!world || config->KeyPhone == 0) return;
  KeyState& keys = keyState();
  bool out = world->PlayerState.Phone;
  // Fires on the change from put away to taken out, and phoneHintShown limits it to once.
  if (out && !keys.phoneWasOut && !keys.phoneHintShown) {
    keys.phoneHintShown = true;
    std::int64_t unread = 0;
    for (const auto& contact : portOf<templates::PhonePort>()->phoneContacts()) unread += contact.Unread;
    std::string key = keyName(config->KeyPhone);
    std::string text = unread > 0 ? fmt::format("Corvane Messages: {} - {} unread.", key, unread)
                                  : "Corvane Messages: " + key + " for texts with your contacts.";
    portOf<link::UiPort>()->uiNote("info", "Corvane", text);
  }
  keys.phoneWasOut = out;
}

}  // namespace corvane::ui
