#pragma once
// The web area's side of the template catalogue's port.
#include <memory>

#include "program/templates/web_port.h"

namespace corvane::web {

// What the web area answers the template catalogue, for the web area's install to set.
std::shared_ptr<templates::WebPort> forTemplates();

}  // namespace corvane::web
