// The game's own interaction list menu filled with Corvane.exe's entries (LMENU, LMENU_CLOSE) and the
// player's phone scenario (PHONEANIM). The menu's slots are the game's twelve interaction labels, each
// given Corvane.exe's text while the menu is open and given back when it closes.
#include "plugin/host/bindings.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/extensions.h"
#include "plugin/host/host.h"
#include "plugin/host/host_commands.h"
#include "plugin/host/native_shapes.h"

namespace corvane::plugin {
namespace {

constexpr std::uint64_t kMenuEmpty = 0x868b9264ec2c9baaull;
constexpr std::uint64_t kMenuAdd = 0x2383ce86e9d52467ull;
constexpr std::uint64_t kMenuEnable = 0x3d12b03b73a11760ull;
constexpr std::uint64_t kMenuSelect = 0x2c6e0e183e98c78full;
constexpr std::uint64_t kMenuShow = 0x99e3b31a96bbcdb7ull;
constexpr std::uint64_t kMenuClose = 0x147baa06e0592e15ull;
// Used when PHONEANIM gives 0 as its scenario.
constexpr std::uint32_t kPhoneScenario = 0xa98783f1u;
constexpr int kMenuItems = 12;
constexpr std::uint64_t kRebuildHoldMs = 300;

// The order is the slot order: the first text of the list goes under the first label, and so on.
// Opening and closing both hash these names, so the labels given back are the ones that were set.
constexpr const char* kLabels[kMenuItems] = {
    "INTERACT_DEFUSE", "INTERACT_THREATEN", "INTERACT_INTIMIDATE", "INTERACT_LOOT", "INTERACT_ROB", "INTERACT_INSPECT",
    "INTERACT_SEARCH", "INTERACT_SELL",     "INTERACT_GIVE",       "INTERACT_HELP", "INTERACT_BUY", "INTERACT_DRINK",
};

ListMenuState menu;

// Does nothing unless a menu is open, so repeated closes make no native calls. The selected index
// and item count keep their old values; open tells whether they count.
void closeMenu() {
  if (!menu.open) return;
  if (usable(kMenuClose)) callNativeShape16(kMenuClose);
  std::uint64_t clearLabel = textLabelNatives().clearLabel;
  if (clearLabel != 0)
    for (const char* label : kLabels)
      if (usable(clearLabel)) Native(clearLabel).integer(static_cast<std::int32_t>(nameHash(label))).run();
  menu.open = false;
  menu.listHash = 0;
}

// Three outcomes: the same list while open moves the highlight at most, an empty list closes the
// menu, and any other list rebuilds it from nothing.
void listMenuCommand(CommandArgs& args) {
  std::uint64_t setLabel = textLabelNatives().setLabel;
  if (setLabel == 0) return;
  // Checked together before anything changes, so a missing one leaves the present menu as it is.
  // Selecting and closing are not in the list; they are tested where they are called and left out
  // when not usable.
  static constexpr std::uint64_t kRequired[] = {kMenuEmpty, kMenuAdd, kMenuEnable, kMenuShow};
  for (std::uint64_t required : kRequired)
    if (!usable(required)) return;
  auto index = static_cast<std::int32_t>(link::parseIntArg(args.next()));
  char* items = args.rest();
  std::uint32_t listHash = nameHash(items);  // letter case aside, the same texts are the same list
  std::uint64_t now = nowMs();

  if (menu.open && listHash == menu.listHash) {
    // A menu built at 1000 has its deadline at 1300: another index is ignored up to and including
    // 1300 and taken from 1301. An ignored index is not stored, so sending it again later still
    // works.
    if (index == menu.selected || now <= menu.rebuildDeadline) return;
    if (usable(kMenuSelect)) callNativeShape13(kMenuSelect, index);
    menu.selected = index;
    return;
  }
  callNativeShape16(kMenuEmpty);
  if (items[0] == '\0') {
    closeMenu();
    return;
  }
  int count = 0;
  char* cursor = items;
  while (char* item = link::nextItem(cursor, '\x1f')) {
    // Texts after the twelfth are dropped, as there is no label left to carry them.
    if (count == kMenuItems) break;
    auto label = static_cast<std::int32_t>(nameHash(kLabels[count]));
    if (usable(setLabel)) Native(setLabel).integer(label).address(item).run();
    // The handle answered here names the entry for the enable call, so adding has to come first.
    std::int32_t handle = Native(kMenuAdd).integer(0).integer(label).integer(0).run().int32();
    Native(kMenuEnable).integer(handle).integer(1).integer(1).integer(1).integer(-1).run();
    ++count;
  }
  if (usable(kMenuSelect)) callNativeShape13(kMenuSelect, index);
  alignas(8) const std::uint8_t none[16] = {};
  callNativeShape20(kMenuShow, none, 0.0f, 0);
  // Remembers the list's hash and starts the hold of 300 ms, so the same list sent again does not
  // rebuild the menu.
  menu = ListMenuState{true, listHash, index, count, now + kRebuildHoldMs};
}

void listMenuCloseCommand(CommandArgs&) { closeMenu(); }

// Ignored without a player's person or inside a vehicle, and that holds for switching off as well
// as on.
void phoneAnimationCommand(CommandArgs& args) {
  bool on = link::parseIntArg(args.next()) != 0;
  auto scenario = static_cast<std::uint32_t>(link::parseIntArg(args.next()));
  EntityId player = playerPerson();
  if (player.isZero() || isInVehicle(player) != 0) return;
  if (!on) {
    clearTasks(player, 1);
    return;
  }
  taskPlayActivity(player, scenario != 0 ? scenario : kPhoneScenario, -1);
}

}  // namespace

// The live state, not a copy: what a caller writes to the highlight or the deadline is what the
// next LMENU compares with.
ListMenuState& listMenuState() { return menu; }

void registerGameUiCommands() {
  registerCommand(CommandWord::LMenu, listMenuCommand);
  registerCommand(CommandWord::LMenuClose, listMenuCloseCommand);
  registerCommand(CommandWord::PhoneAnim, phoneAnimationCommand);
}

}  // namespace corvane::plugin
