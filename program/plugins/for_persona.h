#pragma once
// The plug-ins' side of the personas' port.
#include <memory>

#include "program/persona/plugins_port.h"

namespace corvane::plugins {

// What the plug-ins answer the personas, for the plug-ins' install to set.
std::shared_ptr<persona::PluginsPort> forPersona();

}  // namespace corvane::plugins
