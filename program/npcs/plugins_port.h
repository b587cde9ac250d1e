#pragma once
// What the NPC store needs of the plug-ins above it, which check what a follower carries: a port
// (program/base/port.h) that program/plugins/for_npcs.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::npcs {

struct PluginsPort {
  static constexpr Fill kFiller = Fill::Plugins;
  static constexpr std::string_view kName = "npcs.PluginsPort";
  virtual ~PluginsPort() = default;

  // The carried-weapons check as following starts, in the task that changed the following (any task);
  // it must not wait there. Absent: nothing.
  virtual void weaponCheck(const std::string& /*id*/) {}
};

}  // namespace corvane::npcs
