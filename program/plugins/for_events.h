#pragma once
// The built-in plug-ins' side of the event bus's port.
#include <memory>

#include "program/events/plugins_port.h"

namespace corvane::plugins {

// What the built-in plug-ins answer the event bus, for the plug-ins' install to set.
std::shared_ptr<events::PluginsPort> forEvents();

}  // namespace corvane::plugins
