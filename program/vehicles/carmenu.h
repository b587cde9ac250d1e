#pragma once
// The car controls menu: windows, lights and the radio station, opened by the plug-in's "radiomenu"
// message, drawn into the HUD's frame while open and offered every key first; the chosen row goes to the
// plug-in as VEHCTL.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"

namespace corvane::vehicles {

// Where the menu draws: the HUD's draw list behind two operations (positions and sizes are fractions of
// the game window, colours RRGGBBAA, text left-aligned).
class MenuCanvas {
 public:
  virtual ~MenuCanvas() = default;
  virtual void rect(double x, double y, double w, double h, std::uint32_t colour) = 0;
  virtual void text(std::uint32_t colour, std::string_view text, double x, double y, double size) = 0;
};

// Opens the menu (or refreshes an open one) with the station count and the index playing (-1: none);
// the cursor goes to the playing station's row. Does not wake the HUD. The line consumer.
void openCarMenu(std::int64_t count, std::int64_t playing);
// Closes the menu; wakes the HUD when it was open.
void closeCarMenu();
bool carMenuIsOn();
// The rows as shown now.
std::vector<std::string> carMenuRows();
// The cursor's row (tests).
int carMenuCursor();
// A pressed key: false while closed; while open every key is taken (Up/Down move, Enter applies and
// closes, Esc and Backspace close). The key handling.
bool carMenuKey(std::int64_t vk);
// Sends the row's VEHCTL command; a station row that is no step away sends nothing.
void applyCarMenu(int row);
// Draws the open menu; nothing while closed. Takes only the menu's own lock (the HUD may hold its own).
void drawCarMenu(MenuCanvas& canvas, SystemTime now);

}  // namespace corvane::vehicles
