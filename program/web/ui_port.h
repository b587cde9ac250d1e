#pragma once
// What the dashboard needs of the in-game UI above it: the status maps of what the game's UI reported
// and the UI loop's wake. A port (program/base/port.h) that program/ui/for_web.cpp implements. Until it
// is set the dashboard's summary routes answer as for an empty source (null status maps), never a
// made-up value.
//
// Every status call may come from any request task, many at once, with no lock of ours held; the UI
// copies its data under its own lock and returns.
#include <string_view>

#include "program/base/fill.h"
#include "program/base/jsonfields.h"

namespace corvane::web {

struct UiPort {
  static constexpr Fill kFiller = Fill::UI;
  static constexpr std::string_view kName = "web.UiPort";
  virtual ~UiPort() = default;

  // --- State map neighbours (each a status map) ---
  // {help_text, titled, subtitles, why} of the game's own HUD texts. Absent: null.
  virtual Json nativeHUDStatus() { return Json(); }

  // --- In-game UI reports (null while absent: nothing reported yet) ---
  // {reported, text_labels, prompt_text, prompt_on, entity_decorators}. Absent: null.
  virtual Json nativeUIStatus() { return Json(); }
  // {seen, kit, phone}. Absent: null.
  virtual Json appStatus() { return Json(); }

  // The in-game menu shows the dashboard address: the UI loop's non-blocking wake. Called once by the web
  // task, when the server listens. Absent: nothing.
  virtual void dashboardWake() {}
};

}  // namespace corvane::web
