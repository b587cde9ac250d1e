#pragma once
// What the game link needs of the web area above it, whose mod API lets other mods watch the player's
// keys: a port (program/base/port.h) that program/web/for_link.cpp implements.
#include <cstdint>
#include <string_view>
#include <vector>

#include "program/base/fill.h"

namespace corvane::link {

struct WebPort {
  static constexpr Fill kFiller = Fill::Web;
  static constexpr std::string_view kName = "link.WebPort";
  virtual ~WebPort() = default;

  // The keys other mods watch, for KEYS. Called in the task that sends the game settings (the line
  // consumer on the game's hello, a settings save, the mod bus), so it must not wait. Absent: none.
  virtual std::vector<int> modWatchKeys() { return {}; }
  // A key the player pressed, offered to the mods' key watchers before the HUD handles it. Called on the
  // line consumer, for the game's key message. Absent: nothing.
  virtual void modKeyDown(std::int64_t /*vk*/) {}
};

}  // namespace corvane::link
