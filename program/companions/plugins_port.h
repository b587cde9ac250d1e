#pragma once
// What the companions need of the plug-ins above them, whose story director keeps a log of what the cameos
// and ambient scenes stage: a port (program/base/port.h) that program/plugins/for_companions.cpp implements.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::companions {

struct PluginsPort {
  static constexpr Fill kFiller = Fill::Plugins;
  static constexpr std::string_view kName = "companions.PluginsPort";
  virtual ~PluginsPort() = default;

  // "Director: " + text into the director's log, on the task of the cameo or scene. Absent: nothing.
  virtual void dirNote(const std::string& /*text*/) {}
};

}  // namespace corvane::companions
