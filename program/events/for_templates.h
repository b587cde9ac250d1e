#pragma once
// The event bus's side of the template catalogue's port.
#include <memory>

#include "program/templates/events_port.h"

namespace corvane::events {

// What the event bus answers the template catalogue, for the event bus's install to set.
std::shared_ptr<templates::EventsPort> forTemplates();

}  // namespace corvane::events
