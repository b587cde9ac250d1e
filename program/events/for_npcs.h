#pragma once
// The events' side of the NPC store's port.
#include <memory>

#include "program/npcs/events_port.h"

namespace corvane::events {

// What the events answer the NPC store, for the events' install to set.
std::shared_ptr<npcs::EventsPort> forNpcs();

}  // namespace corvane::events
