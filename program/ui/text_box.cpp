/*
 * Handles the keys of the text box and draws it, both from the shared UI state. A key is tried in
 * a fixed order: Enter with real text sends the line, then comes an open option row, then pick
 * mode, and last plain typing. The addressee is kept as an id rather than a row position, because
 * buildPickRows makes the list anew for each move and each draw while people walk about. The UI
 * lock is given up before the menu is closed, options are listed or run, or a line is handed to
 * the dialogue.
 */
#include "program/ui/text_box.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "program/companions/company/company.h"
#include "program/dialogue/player_lines.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"
#include "program/speech/roleplay.h"
#include "program/ui/codepoints.h"
#include "program/ui/frame.h"
#include "program/ui/game_apps.h"
#include "program/ui/pages.h"
#include "program/ui/quick_commands.h"

namespace corvane::ui {
namespace {

constexpr std::int64_t kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27, kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

// Tests the character, not the key: 38 as a key is Up, but as a character it is '&'.
bool printable(std::int64_t ch) { return ch >= 32 && ch <= 0x10FFFF; }

double distanceTo(const Snapshot& world, const Ped& person) {
  const Player& p = world.PlayerState;
  return std::sqrt((person.X - p.X) * (person.X - p.X) + (person.Y - p.Y) * (person.Y - p.Y) +
                   (person.Z - p.Z) * (person.Z - p.Z));
}

// The index of the last row whose ID is the target; 0 (Auto) when none is.
std::size_t currentRow(const std::vector<PickRow>& rows, const std::string& target) {
  std::size_t found = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].ID == target) found = i;
  return found;
}

// Moves the target one row left or right; nothing at either end.
void moveTarget(UiState& state, std::int64_t vk) {
  ConfigRef config = C();
  SnapshotPtr world = currentWorld();
  // A chosen person who is out of reach has a row right after Auto, so Left leads to Auto and
  // Right to the row that follows. Once left, that person drops off the list.
  std::vector<PickRow> rows = buildPickRows(state, world.get(), *config);
  std::size_t i = currentRow(rows, state.talkTarget);
  if (vk == kLeft && i > 0) state.talkTarget = rows[i - 1].ID;
  if (vk == kRight && i + 1 < rows.size()) state.talkTarget = rows[i + 1].ID;
}

// Draws one row of chips from x = 0.17 on the line y: labels at (x + pad, y + 0.005), widths textW + 2 pad.
template <class Chip>
void chipRow(Frame& frame, double y, double pad, const std::vector<Chip>& chips) {
  double x = 0.17;
  for (const auto& chip : chips) {
    double width = textW(chip.label, 0.016) + 2 * pad;
    // 0.83 is the panel's right edge, 0.17 + 0.66. The first chip that does not fit ends the row,
    // even if a later one is narrower, so the order of the chips decides which are seen.
    if (x + width > 0.83) break;
    frame.rect(x, y, width, 0.027, chip.fill);
    frame.text(chip.ink, 0, chip.label, x + pad, y + 0.005, 0.016);
    x += width + 0.005;
  }
}

struct Chip {
  std::string label;
  std::uint32_t fill, ink;
};

std::string hintOf(const UiState& state, bool optionsShown, const Snapshot* world) {
  if (optionsShown) return "Left/Right: choose  -  Enter: do it  -  Up: hide the options";
  if (state.pickMode)
    return "Left/Right: pick who hears it (teal)  -  Down: options for them  -  any key: back to typing";
  std::string to = state.talkTarget.empty()      ? "whoever you address (Corvane decides)"
                   : state.talkTarget == "group" ? "your group (all your companions)"
                                                 : npcs::npcName(state.talkTarget);
  std::size_t heard = world ? dialogue::earshot(*world, 50, "").size() : 0;
  return fmt::format(
      "To: {}  -  {} in earshot  -  Enter: say it  -  Left/Right: pick who  -  Up: settings  -  Esc: close", to, heard);
}

}  // namespace

std::vector<PickRow> buildPickRows(const UiState& state, const Snapshot* world, const Config& config) {
  std::vector<PickRow> rows{{"", "Auto", 0}};
  if (!world) return rows;
  if (!companions::groupCompanions(*world).empty()) rows.push_back({"group", "My Group", 0});
  double range = std::max(20.0, config.NearbyRadius);
  std::vector<std::pair<double, const Ped*>> near;
  for (const Ped& p : world->Peds) {
    if (!p.Human || p.Dead) continue;
    double d = distanceTo(*world, p);
    if (d <= range) near.emplace_back(d, &p);
  }
  // Sorting has to come before the cut to ten, so that the nearest stay. Being stable, it leaves
  // people at equal distances in the snapshot's order.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (near.size() > 10) near.resize(10);
  bool targetListed = false;
  for (const auto& [d, p] : near) {
    rows.push_back({p->ID, npcs::npcName(p->ID), d});
    targetListed = targetListed || p->ID == state.talkTarget;
  }
  // Keeps a chosen person in the list after they walk out of range, die or fall behind the ten
  // nearest. The distance -1 marks someone absent from the snapshot, since a real one cannot be
  // negative; drawTextBox labels it "(far)".
  if (!state.talkTarget.empty() && state.talkTarget != "group" && !targetListed) {
    const Ped* p = world->ped(state.talkTarget);
    rows.insert(rows.begin() + 1,
                PickRow{state.talkTarget, npcs::npcName(state.talkTarget), p ? distanceTo(*world, *p) : -1});
  }
  return rows;
}

void keyTyping(std::int64_t vk, std::int64_t ch) {
  UiState& state = uiState();
  std::unique_lock lock(state.mutex);
  std::string text = utf8Of(state.typed);
  // Comes before the option row and pick mode, so Enter sends a written line whichever of them is
  // open. Text of spaces alone counts as blank and falls through.
  if (vk == kEnter && !speech::foldSpace(text).empty()) {
    state.optsOpen = false;
    state.pickMode = false;
    // Copied while the lock is held, like the text above, because other tasks may change the state
    // once it is released.
    std::string target = state.talkTarget;
    state.typed.clear();
    state.lastEnterAt = clock().now();
    lock.unlock();
    closeMenu();
    // The box is already empty: a line the dialogue did not take is lost unless the player hears of it.
    if (auto said = dialogue::playerSays(target, text, "typed"); !said) notify(said.error().message);
    return;
  }

  if (state.optsOpen) {
    std::string target = state.talkTarget;
    // The state can change while the options are being listed, so the selection is read only after
    // the lock is taken again.
    lock.unlock();
    std::vector<TextBoxOption> options = textBoxOptions(target);
    lock.lock();
    int count = static_cast<int>(options.size());
    if (vk == kLeft) {
      if (state.optSel > 0) --state.optSel;
    } else if (vk == kRight) {
      if (state.optSel < count - 1) ++state.optSel;
    } else if (vk == kBackspace || vk == kEsc || vk == kUp) {
      // pickMode stays set, so this goes back to picking, from where the row was opened, and not
      // straight to typing.
      state.optsOpen = false;
    } else if (vk == kEnter) {
      int index = state.optSel;
      // The selection may lie past the end of a list that has shrunk; Enter then runs nothing and
      // just closes the row.
      bool inside = index >= 0 && index < count;
      // Settled before the option runs, so a change the option itself makes to the UI state is not
      // overwritten here.
      state.optsOpen = inside && options[static_cast<std::size_t>(index)].Stay;
      lock.unlock();
      if (inside) runTextBoxOption(target, index);
      uiDirty();
      return;
    } else if (printable(ch)) {
      state.optsOpen = false;
      state.pickMode = false;
      // The key that leaves the row is typed as well, so the player need not press it twice.
      state.typed.push_back(static_cast<char32_t>(ch));
    }
    lock.unlock();
    uiDirty();
    return;
  }

  if (state.pickMode) {
    if (vk == kLeft || vk == kRight) {
      moveTarget(state, vk);
    } else if (vk == kDown && !state.talkTarget.empty()) {
      // Options belong to a chosen target. On Auto, Down without a printable character falls to
      // the last branch and ends pick mode.
      state.optsOpen = true;
      state.optSel = 0;
    } else if (vk == kEnter) {
      state.pickMode = false;
      lock.unlock();
      closeMenu();
      return;
    } else if (printable(ch)) {
      state.pickMode = false;
      state.typed.push_back(static_cast<char32_t>(ch));
    } else {
      // Backspace and Esc end here too: they leave pick mode but keep the text, and closing the
      // box takes another Esc.
      state.pickMode = false;
    }
    lock.unlock();
    uiDirty();
    return;
  }

  switch (vk) {
    case kEnter:
      // Only blank text gets this far, so nothing the player meant to say is dropped.
      state.typed.clear();
      state.lastEnterAt = clock().now();
      lock.unlock();
      closeMenu();
      return;
    case kEsc:
      lock.unlock();
      closeMenu();
      return;
    case kLeft:
    case kRight:
      moveTarget(state, vk);
      // The first arrow press both moves the target and starts pick mode.
      state.pickMode = true;
      break;
    case kDown: state.pickMode = true; break;
    case kUp:
      lock.unlock();
      if (gameSettingsPageOn()) {
        closeMenu();
        sendCmd(cmd::appOpen());
      }
      return;
    // Nothing changed, so the HUD loop is not woken; the guard releases the lock.
    case kTab: return;
    case kBackspace:
      // typed holds code points, so one press removes a whole '€', although it takes three bytes
      // in UTF-8.
      if (!state.typed.empty()) state.typed.pop_back();
      break;
    default:
      if (printable(ch) && state.typed.size() < kMaxTyped) state.typed.push_back(static_cast<char32_t>(ch));
      break;
  }
  lock.unlock();
  uiDirty();
}

// Expects the lock held and returns with it held, but releases it while the options are listed.
// The caller must not rely on anything it read from the state before the call.
void drawTextBox(Frame& frame, std::unique_lock<std::mutex>& lock, UiState& state, const Config& config,
                 const Snapshot* world, SystemTime now) {
  bool optionsShown = state.optsOpen && !state.talkTarget.empty();
  // The option row needs space below, so everything moves up by 0.036; the lowest strip then ends
  // at 0.988 instead of 0.99.
  double u = optionsShown ? 0.869 : 0.905;
  frame.rect(0.17, u - 0.032, 0.66, 0.03, 0x0E1117B0);
  frame.text(0x9CA3AFFF, 0, hintOf(state, optionsShown, world), 0.18, u - 0.027, 0.016);
  frame.text(0x6E7889FF, 2, kVersionLabel, 0.82, u - 0.027, 0.016);
  frame.rect(0.17, u, 0.66, 0.05, 0x0E1117EE);
  frame.rect(0.17, u, 0.004, 0.05, 0x5DE0C9FF);
  frame.text(0x5DE0C9FF, 0, "Say: ", 0.182, u + 0.013, 0.019);
  std::u32string_view typed = state.typed;
  // Shows the tail, where the cursor is: of 100 code points the last 70. Cutting before the
  // conversion to UTF-8 never splits a character.
  if (typed.size() > 70) typed.remove_prefix(typed.size() - 70);
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // The cursor shows in every odd half second: 1700 ms gives 3 and the bar, 2100 ms gives 4 and a
  // blank.
  std::string shown = "\x02" + utf8Of(typed) + ((ms / 500) % 2 == 1 ? "|" : " ");
  frame.text(0xECEEF2FF, 0, shown, 0.182 + textW("Say: ", 0.019), u + 0.013, 0.019);

  double y = u + 0.055;
  if (state.pickMode) frame.rect(0.17, y - 0.002, 0.66, 0.032, 0x0E1117C8);
  // The list reaches at least 20 m whatever the radius. With a NearbyRadius of 10, someone at 17 m
  // is past 10 + 3 and is labelled "(17 m)", while someone at 12 m shows the name alone.
  double radius = config.NearbyRadius < 5 ? 16.0 : config.NearbyRadius;
  std::vector<Chip> chips;
  for (const PickRow& row : buildPickRows(state, world, config)) {
    std::string label = row.Name;
    if (!row.ID.empty() && row.D > radius + 3) label += fmt::format(" ({:.0f} m)", row.D);
    if (!row.ID.empty() && row.D < 0) label += " (far)";
    bool chosen = row.ID == state.talkTarget;
    chips.push_back({std::move(label), chosen ? 0x1FB5A8FFu : 0x1A2030D8u, chosen ? 0x061A18FFu : 0x9CA3AFFFu});
  }
  chipRow(frame, y, 0.008, chips);

  if (!optionsShown) return;
  std::string target = state.talkTarget;
  lock.unlock();
  std::vector<TextBoxOption> options = textBoxOptions(target);
  lock.lock();
  int count = static_cast<int>(options.size());
  // The list may have shrunk since the selection was made: with optSel at 4 and three options
  // left, it becomes 2. An empty list leaves it alone, and keyTyping checks the range again before
  // running anything.
  if (count > 0 && state.optSel > count - 1) state.optSel = count - 1;
  double y2 = y + 0.034;
  frame.rect(0.17, y2 - 0.002, 0.66, 0.032, 0x0E1117C8);
  std::vector<Chip> row;
  for (int i = 0; i < count; ++i) {
    bool selected = i == state.optSel;
    row.push_back({options[static_cast<std::size_t>(i)].Label, selected ? 0xE0458CFFu : 0x1A2030D8u,
                   selected ? 0xFFFFFFFFu : 0x9CA3AFFFu});
  }
  chipRow(frame, y2, 0.01, row);
}

}  // namespace corvane::ui
