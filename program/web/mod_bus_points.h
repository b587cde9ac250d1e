#pragma once
// What the built-in plug-ins that support outside mods ask of the mod API's view of the outside mod bus:
// whether a mod is there and alive, where its files are, pressing its keys and the watched keys. A part
// of the program; the mod API fills it. While empty, no mod is installed or running, no file is found
// and no key is pressed.
#include <string>
#include <string_view>

#include "program/base/hook.h"

namespace corvane::web {

struct ModBusPoints {
  // Listed on the bus within the last 15 s.
  Hook<bool(std::string_view mod)> viperModInstalled{Fill::ModApi, "ModBusPoints.viperModInstalled", answers(false)};
  // Installed and its heartbeat changed within the last 8 s.
  Hook<bool(std::string_view mod)> viperModRunning{Fill::ModApi, "ModBusPoints.viperModRunning", answers(false)};
  // The explicit path when it exists (a folder gives file inside it), else mods/<mod>/<file> under the
  // game folder or one of its three parents; "" when none exists.
  Hook<std::string(std::string_view explicitPath, std::string_view mod, std::string_view file)> viperModFile{
      Fill::ModApi, "ModBusPoints.viperModFile"};
  // Presses a key chord in the game, held that long; false (nothing sent) for a chord without a key.
  Hook<bool(std::string_view chord, int holdMs)> pressModKey{Fill::ModApi, "ModBusPoints.pressModKey", answers(false)};
  // Sends the watched keys again when they changed.
  Hook<void()> refreshModKeys{Fill::ModApi, "ModBusPoints.refreshModKeys"};
};
ModBusPoints& modBusPoints();

}  // namespace corvane::web
