#pragma once
// The plug-ins' side of the companions' port.
#include <memory>

#include "program/companions/plugins_port.h"

namespace corvane::plugins {

// What the plug-ins answer the companions, for the plug-ins' install to set.
std::shared_ptr<companions::PluginsPort> forCompanions();

}  // namespace corvane::plugins
