#pragma once
// The plug-ins' side of the NPC store's port.
#include <memory>

#include "program/npcs/plugins_port.h"

namespace corvane::plugins {

// What the plug-ins answer the NPC store, for the plug-ins' install to set.
std::shared_ptr<npcs::PluginsPort> forNpcs();

}  // namespace corvane::plugins
