/*
 * Keeps the state of the car controls menu behind one lock and turns key presses into vehicle
 * commands. openCarMenu stores the station data and places the cursor, carMenuKey moves it or
 * hands the chosen row to applyCarMenu, and drawCarMenu paints from a copy of the state. The
 * methods work out what to do under the lock and send, wake or draw after releasing it.
 */
#include "program/vehicles/carmenu.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "program/base/port.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/config/ui_port.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"

namespace corvane::vehicles {
namespace {

constexpr std::int64_t kUp = 38, kDown = 40, kEnter = 13, kEsc = 27, kBack = 8;

struct CarMenu {
  std::mutex mutex;  // the car-menu lock: guards the four values; never held while sending or waking
  bool open = false;
  std::int64_t stationCount = 0, stationPlaying = -1;
  int cursor = 0;
};
CarMenu& carMenu() { return part<CarMenu>(); }

// Station s sits at row 4 + s; openCarMenu and applyCarMenu rely on the four fixed rows coming
// first. Without stations a placeholder fills row 4, so the list is never empty.
std::vector<std::string> rowsOf(std::int64_t count, std::int64_t playing) {
  std::vector<std::string> rows{"Windows: roll down", "Windows: roll up", "Lights: on", "Lights: off"};
  if (count <= 0) rows.emplace_back("Radio: (no stations found)");
  for (std::int64_t s = 0; s < count; ++s)
    rows.push_back(fmt::format("Radio: station {}{}", s + 1, s == playing ? " (playing)" : ""));
  return rows;
}

void wakeHud() { portOf<config::UiPort>()->wakeUI(); }

}  // namespace

void openCarMenu(std::int64_t count, std::int64_t playing) {
  auto& m = carMenu();
  std::lock_guard lock(m.mutex);
  m.open = true;
  // The plug-in reports at most the game's stations; a count past any sane list is not drawn as rows.
  m.stationCount = std::clamp<std::int64_t>(count, 0, 64);
  m.stationPlaying = playing;
  // With station 2 of 5 playing the cursor starts at row 6; with none playing, or an index outside
  // the list, it starts at the top.
  m.cursor = playing >= 0 && playing < m.stationCount ? static_cast<int>(4 + playing) : 0;
}

void closeCarMenu() {
  bool was = false;
  {
    auto& m = carMenu();
    std::lock_guard lock(m.mutex);
    was = m.open;
    m.open = false;
  }
  if (was) wakeHud();
}

bool carMenuIsOn() {
  auto& m = carMenu();
  std::lock_guard lock(m.mutex);
  return m.open;
}

std::vector<std::string> carMenuRows() {
  auto& m = carMenu();
  std::lock_guard lock(m.mutex);
  return rowsOf(m.stationCount, m.stationPlaying);
}

int carMenuCursor() {
  auto& m = carMenu();
  std::lock_guard lock(m.mutex);
  return m.cursor;
}

// The key is only judged under the lock and acted on afterwards: applyCarMenu and closeCarMenu
// lock the same mutex, which one thread can't take twice.
bool carMenuKey(std::int64_t vk) {
  int apply = -1;
  bool close = false, moved = false;
  {
    auto& m = carMenu();
    std::lock_guard lock(m.mutex);
    if (!m.open) return false;
    const int n = static_cast<int>(rowsOf(m.stationCount, m.stationPlaying).size());
    if (vk == kUp || vk == kDown) {
      // C++ keeps the sign in %, hence the added n: with 9 rows, Up from row 0 gives -1 and wraps
      // to 8, and Down from 8 wraps to 0.
      m.cursor = ((m.cursor + (vk == kUp ? -1 : 1)) % n + n) % n;
      moved = true;
    } else if (vk == kEnter) {
      apply = m.cursor;
      close = true;
    } else if (vk == kEsc || vk == kBack) {
      close = true;
    }
  }
  if (moved) wakeHud();
  if (apply >= 0) applyCarMenu(apply);
  if (close) closeCarMenu();
  return true;
}

void applyCarMenu(int row) {
  static constexpr std::string_view kControls[] = {"windows_down", "windows_up", "lights_on", "lights_off"};
  if (row >= 0 && row < 4) {
    sendCmd(cmd::vehCtl(kControls[row]));
    return;
  }
  std::int64_t count = 0, playing = -1;
  {
    auto& m = carMenu();
    std::lock_guard lock(m.mutex);
    count = m.stationCount, playing = m.stationPlaying;
  }
  const std::int64_t s = row - 4;
  // Also catches Enter on the placeholder row, where the count is 0.
  if (count <= 0 || s < 0 || s >= count) return;
  // The plug-in steps the radio forward d stations; from off the first step lands on the first station,
  // so station s is s + 1 steps away and the last one stays reachable.
  const std::int64_t d = playing < 0 ? s + 1 : ((s - playing) % count + count) % count;
  // With 5 stations and 3 playing, station 1 is (1 - 3) % 5 + 5 = 3 steps on, through 4 and 0.
  if (d == 0) return;
  sendCmd(cmd::vehCtlRadio(static_cast<int>(d)));
}

void drawCarMenu(MenuCanvas& canvas, SystemTime) {
  std::vector<std::string> rows;
  int cursor = 0;
  {
    auto& m = carMenu();
    std::lock_guard lock(m.mutex);
    if (!m.open) return;
    rows = rowsOf(m.stationCount, m.stationPlaying);
    cursor = m.cursor;
  }
  canvas.rect(0.37, 0.28, 0.26, 0.034, 0x0E1117F2);
  canvas.text(0x5DE0C9FF, "Car controls", 0.382, 0.287, 0.022);
  // The extra 0.01 leaves 0.005 above the first row and below the last; nine rows give 0.298.
  const double h = 0.01 + static_cast<double>(rows.size()) * 0.032;
  canvas.rect(0.37, 0.318, 0.26, h, 0x0E1117D8);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double y = 0.323 + static_cast<double>(k) * 0.032;
    if (static_cast<int>(k) == cursor) canvas.rect(0.374, y, 0.252, 0.028, 0x2B3644F2);
    canvas.text(0xECEEF2FF, rows[k], 0.384, y + 0.007, 0.019);
  }
  const double f = 0.318 + h + 0.006;
  canvas.rect(0.37, f, 0.26, 0.026, 0x0E1117C0);
  canvas.text(0x9CA3AFFF, "Up/Down: choose  -  Enter: apply  -  Esc: close", 0.382, f + 0.005, 0.016);
}

}  // namespace corvane::vehicles
