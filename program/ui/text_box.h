#pragma once
// The text box (page 2): the player types a line to the people around and sends it with Enter. Under the
// typing line, the pick row (Left and Right choose who hears it: "Auto", the player's group or one
// nearby person) and, for a chosen person or the group, the option row. The typed line goes to the
// dialogue as a line the player said, with the source "typed".
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "program/base/clock.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/ui/state.h"

namespace corvane::ui {

class Frame;

// One chip of the pick row.
struct PickRow {
  std::string ID;    // what talkTarget becomes: "" for Auto, "group", or an entity id
  std::string Name;  // the label
  double D = 0;      // metres from the player; 0 for Auto and the group; -1 when not in the snapshot
};

inline constexpr std::size_t kMaxTyped = 240;
inline constexpr std::string_view kVersionLabel = "Corvane 2.1.26";

// The pick rows for a snapshot (null: none), in display order. The caller holds the UI lock (it reads
// talkTarget); takes the configuration and NPC-store locks inside.
std::vector<PickRow> buildPickRows(const UiState& state, const Snapshot* world, const Config& config);
// A pressed key while the text box is the top page, after the hot keys. The pipe's line consumer only;
// takes the UI lock and releases it before calling out.
void keyTyping(std::int64_t vk, std::int64_t ch);

// Draws the text box, its hint, the pick chips and, when shown, the option row. The caller holds lock
// on the UI lock (render); it is released around the options' own look-up.
void drawTextBox(Frame& frame, std::unique_lock<std::mutex>& lock, UiState& state, const Config& config,
                 const Snapshot* world, SystemTime now);

}  // namespace corvane::ui
