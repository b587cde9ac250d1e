#pragma once
// The page stack and the keys: which HUD page is open, how pages open, stack and close, and the key
// dispatcher uiKey, which offers each key the plug-in reports, in a fixed order, to the global hot keys
// and then to the open page. Every operation that changes what is shown ends with uiDirty.
#include <cstdint>
#include <functional>
#include <string>

#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/ui/state.h"

namespace corvane::ui {

// A configured key (low byte a virtual key, 0x100 Ctrl, 0x200 Shift, 0x400 Alt) matches vk with the
// modifiers held: exactly the key's modifiers when it names any, else neither Ctrl nor Alt (Shift is
// ignored). An unset key (0) matches nothing.
bool keyIs(std::int64_t configured, std::int64_t vk, std::int64_t modState);

// Page operations; each takes the UI lock itself (never call them with it held).
// Opens the HUD on the text box (every caller passes 2); from the closed HUD the text and the target
// start empty, or the target is the one given, set in the same step. Sends CAPTURE 1.
void openMenu(Page page, const std::string& target = {});
// Closes the HUD: modes off, a running phone animation stopped (PHONEANIM 0), the stack and the text
// emptied, CAPTURE 0 sent. The target stays.
void closeMenu();
// The stack becomes [2], text and target kept. Only while the HUD is open.
void toTextBox();
// Sets the text box's target and makes the stack [2]; does not open the HUD.
void startTyping(const std::string& id);
// Drops the top page, or closes the HUD when it is the only one.
void pop();
// The keys of a list page with count rows: Up and Down move its selection round, Backspace pops, Enter
// runs enter with the selection, Esc closes.
void keyList(Page page, int count, std::int64_t vk, const std::function<void(int)>& enter);

// One key for the HUD (virtual key, pressed or released, the typed code point or 0), in the fixed key
// order. The pipe's line consumer only.
void uiKey(std::int64_t vk, bool down, std::int64_t ch);
// A "key" message: the held modifiers noted, then uiKey. The pipe's line consumer only.
void onKeyMessage(std::int64_t vk, bool down, bool shift, bool ctrl, bool alt, std::int64_t ch);
// After each new snapshot: the one-time hint about the phone key when the player first takes the game's
// phone out. The pipe's line consumer only.
void uiOnSnapshot(const Snapshot* world);

}  // namespace corvane::ui
