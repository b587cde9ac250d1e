#pragma once
// What the built-in plug-ins that support outside mods ask of the mod API's view of the outside mod bus:
// whether a mod is there and alive and pressing its keys. A part of the program; the mod API fills it.
// While empty, no mod is installed or running and no key is pressed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/jsonfields.h"

#include "program/base/hook.h"

namespace corvane::web {

struct ModBusPoints {
  // Listed on the bus within the last 15 s.
  Hook<bool(std::string_view mod)> viperModInstalled{Fill::Web, "ModBusPoints.viperModInstalled", answers(false)};
  // Installed and its heartbeat changed within the last 8 s.
  Hook<bool(std::string_view mod)> viperModRunning{Fill::Web, "ModBusPoints.viperModRunning", answers(false)};
  // Presses a key chord in the game after that delay; false (nothing sent) for a chord without a key.
  Hook<bool(std::string_view chord, int delayMs)> pressModKey{Fill::Web, "ModBusPoints.pressModKey", answers(false)};
  // What a plug-in hands the mod bus (web/modapi/mod_bus.h): the keys it wants the game to report, a handler of
  // those keys going down (each press on a task of its own) and a handler of one mod's bus events.
  using KeyList = std::function<std::vector<std::int64_t>()>;
  using KeyHandler = std::function<void(std::int64_t vk)>;
  using BusHandler = std::function<void(const std::string& name, const std::vector<Json>& args)>;
};
ModBusPoints& modBusPoints();

}  // namespace corvane::web
