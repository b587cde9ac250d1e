#pragma once
// What the NPC store needs of the actions above it, whose belongings know what a person carries: a port
// (program/base/port.h) that program/actions/for_npcs.cpp implements.
#include <string>
#include <string_view>
#include <vector>

#include "program/base/fill.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

struct ActionsPort {
  static constexpr Fill kFiller = Fill::Actions;
  static constexpr std::string_view kName = "npcs.ActionsPort";
  virtual ~ActionsPort() = default;

  // What a new person carries (reads Police). Called as a new record is made, under the store lock
  // (mostly the line consumer's snapshot observer), so it must not take it. Absent: nothing.
  virtual std::vector<std::string> startingItems(const std::string& /*key*/, const NPC& /*npc*/) { return {}; }
};

}  // namespace corvane::npcs
