#pragma once
// The dashboard's bus log: the public form of the newest 400 events of the event bus, in memory only
// for the whole run (a save chain switch keeps it).
#include <cstddef>
#include <memory>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/events/event.h"
#include "program/web/routes.h"

namespace corvane::web {

inline constexpr std::size_t kBusLogSize = 400;

// Adds what the event's public form reads now (taken before the bus log lock) and drops the oldest past 400.
// Called by the event bus for every dispatched event, on the task that emitted it; any task.
void logBus(const events::Event& event);
// The logged entries, newest first. Each is shared and never changed after logging. Any task.
std::vector<std::shared_ptr<const events::PublicParts>> busLog();

// GET /api/fw/bus.
void busRoutes(Routes& routes);

}  // namespace corvane::web
