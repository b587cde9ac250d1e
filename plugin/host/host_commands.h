#pragma once
// The host area's command groups, each installed with the dispatcher by host::install. Every handler runs
// on the game thread inside the dispatcher's call, answers where its command answers and logs nothing of
// its own.

#include <cstdint>

namespace corvane::plugin {

// NODE, INTERIOR, EXISTS, HASWPN, ANIMDICTS and WPGET: answered at once, always.
void registerQueryCommands();
// UI, APPSET, APPPHONE and APPOPEN: the scripts' mailboxes and the host's hint box.
void registerUiCommands();
// True once the host refused the hint box (statuses 3, 6 and 8): hints are dropped for the rest of the run.
bool hintBoxOff();
// LMENU, LMENU_CLOSE and PHONEANIM: the game's list menu and the player's phone scenario.
void registerGameUiCommands();
// The list menu as LMENU keeps it; the list-menu keys move its highlight and set the key time, before
// which LMENU does not rebuild the menu.
struct ListMenuState {
  bool open = false;
  std::uint32_t listHash = 0;
  std::int32_t selected = 0;
  std::int32_t itemCount = 0;
  std::uint64_t rebuildDeadline = 0;  // the menu key time
};
ListMenuState& listMenuState();
// VPLAY and VSTOP: the voice slots of the apps mailbox; the per-frame follow of their people.
void registerVoiceCommands();
// The follow, run every frame while linked: a slot's person who is gone frees the slot, one still there
// carries the slot's place along (0.6 m above the feet).
void voiceFollowUpkeep();
// LOADVH, FWDSPEED and VEHCTL.
void registerVehicleCommands();

}  // namespace corvane::plugin
