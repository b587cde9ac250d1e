#pragma once
// The plug-ins' side of the phone's port.
#include <memory>

#include "program/phone/plugins_port.h"

namespace corvane::plugins {

// What the plug-ins answer the phone, for the plug-ins' install to set.
std::shared_ptr<phone::PluginsPort> forPhone();

}  // namespace corvane::plugins
