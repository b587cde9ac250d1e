#pragma once
// What the triggers need of the built-in plug-ins above them and of the companion pack they carry: a port
// (program/base/port.h) that program/plugins/for_events.cpp implements.
#include <optional>
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::events {

struct PluginsPort {
  static constexpr Fill kFiller = Fill::Plugins;
  static constexpr std::string_view kName = "events.PluginsPort";
  virtual ~PluginsPort() = default;

  // Copies the companion pack's trigger files into triggers/ once per install. Called once, in the
  // triggers' load step. Absent: nothing.
  virtual void seedPackTriggers() {}
  // Whether a built-in plug-in ("drunk", ...) is switched on; none for a name that is no built-in
  // plug-in (a mod's fields are never held back). Called on the shared pool after a person spoke, and in
  // the plug-ins' weapon check job. Absent: none.
  virtual std::optional<bool> pluginEnabled(const std::string& /*plugin*/) { return std::nullopt; }
};

}  // namespace corvane::events
