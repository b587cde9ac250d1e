#pragma once
// What the personas need of the plug-ins above them: a port (program/base/port.h) that
// program/plugins/for_persona.cpp implements.
#include <string_view>

#include "program/base/fill.h"

namespace corvane::persona {

struct PluginsPort {
  static constexpr Fill kFiller = Fill::Plugins;
  static constexpr std::string_view kName = "persona.PluginsPort";
  virtual ~PluginsPort() = default;

  // The drunkenness factor of a person's talk (store key). Any task without the store lock held: the drunk
  // plug-in reads the level from a copy of the record. Absent: 1.
  virtual double drunkChatter(std::string_view /*key*/) { return 1.0; }
};

}  // namespace corvane::persona
