#pragma once
// What the game link needs of the in-game UI above it, which shows notices and owns the game's menus: a
// port (program/base/port.h) that program/ui/for_link.cpp implements.
#include <cstdint>
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::link {

struct UiPort {
  static constexpr Fill kFiller = Fill::UI;
  static constexpr std::string_view kName = "link.UiPort";
  virtual ~UiPort() = default;

  // The in-game notice card (kind, title, text). Called by notify and by the areas that show a notice,
  // from any task. Absent: the notice is not shown.
  virtual void uiNote(std::string_view /*kind*/, std::string_view /*title*/, std::string_view /*text*/) {}
  // A key of the game's list menu ("up", "down", "accept" or "back") with the row highlighted after it,
  // from an "lkey" message, on the line consumer. The program never opens that menu yet (it sends no
  // LMENU), so the UI leaves this as it is. Absent: nothing.
  virtual void listMenuKey(const std::string& /*key*/, std::int64_t /*highlighted*/) {}
};

}  // namespace corvane::link
