#pragma once
// What the built-in plug-ins that support outside mods ask of the mod API's view of the outside mod bus:
// whether a mod is there and alive, where its files are, pressing its keys and the watched keys. A part
// of the program; the mod API fills it. While empty, no mod is installed or running, no file is found
// and no key is pressed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "program/base/jsonfields.h"

#include "program/base/hook.h"

namespace corvane::web {

struct ModBusPoints {
  // Listed on the bus within the last 15 s.
  Hook<bool(std::string_view mod)> viperModInstalled{Fill::Web, "ModBusPoints.viperModInstalled", answers(false)};
  // Installed and its heartbeat changed within the last 8 s.
  Hook<bool(std::string_view mod)> viperModRunning{Fill::Web, "ModBusPoints.viperModRunning", answers(false)};
  // The explicit path when it exists (a folder gives file inside it), else mods/<mod>/<file> under the
  // game folder or one of its three parents; "" when none exists.
  Hook<std::string(std::string_view explicitPath, std::string_view mod, std::string_view file)> viperModFile{
      Fill::Web, "ModBusPoints.viperModFile"};
  // Presses a key chord in the game after that delay; false (nothing sent) for a chord without a key.
  Hook<bool(std::string_view chord, int delayMs)> pressModKey{Fill::Web, "ModBusPoints.pressModKey", answers(false)};
  // Sends the watched keys again when they changed.
  Hook<void()> refreshModKeys{Fill::Web, "ModBusPoints.refreshModKeys"};
  // A key chord's virtual key (0 for none) and modifier bits (1 Ctrl, 2 Shift, 4 Alt).
  Hook<std::pair<std::int64_t, int>(std::string_view chord)> parseKeyChord{Fill::Web, "ModBusPoints.parseKeyChord"};
  // Registers (or replaces) under a name the keys a plug-in wants the game to report. At install.
  using KeyList = std::function<std::vector<std::int64_t>()>;
  Hook<void(const std::string& name, KeyList keys)> registerModKeys{Fill::Web, "ModBusPoints.registerModKeys"};
  // Adds a handler of watched keys going down in the game (each press on a task of its own). At install.
  using KeyHandler = std::function<void(std::int64_t vk)>;
  Hook<void(KeyHandler handler)> addModKeyHandler{Fill::Web, "ModBusPoints.addModKeyHandler"};
  // Registers (or replaces) the handler of the bus events one mod sends. At install.
  using BusHandler = std::function<void(const std::string& name, const std::vector<Json>& args)>;
  Hook<void(const std::string& mod, BusHandler handler)> onViperBusEvents{Fill::Web, "ModBusPoints.onViperBusEvents"};
};
ModBusPoints& modBusPoints();

}  // namespace corvane::web
