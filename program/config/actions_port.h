#pragma once
// What the configuration needs of the actions above it, which know the built-in actions and the paired
// animations: a port (program/base/port.h) that program/actions/for_config.cpp implements.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/fill.h"
#include "program/config/config.h"

namespace corvane::config {

struct ActionsPort {
  static constexpr Fill kFiller = Fill::Actions;
  static constexpr std::string_view kName = "config.ActionsPort";
  virtual ~ActionsPort() = default;

  // Called as the configuration is made, loaded or migrated (the load step, or updateConfig's task before
  // any load).
  // The action registry, in registry order, to fill the action switches. Absent: there are no actions.
  virtual std::vector<ActionDefault> actionRegistry() { return {}; }
  // The built-in paired-animation catalogue. Absent: empty, so the default catalogue is empty.
  virtual std::string builtinPairedCatalog() { return {}; }
  // A user's catalogue merged with the built-in one. Absent: nothing, and old catalogues are kept as they are.
  virtual std::optional<std::string> mergePairedCatalog(std::string_view /*userText*/) { return std::nullopt; }
};

}  // namespace corvane::config
