#pragma once
// The triggers page: the YAML triggers with their state and counters, the latest firings and the files
// that failed to load; the switches of single triggers and of all; the trigger files in "triggers"
// (shown, saved as sent, deleted, reloaded); and a test event sent onto the bus. Triggers, their files,
// the firing log and the bus belong to the events area.
#include "program/web/routes.h"

namespace corvane::web {

// GET /api/fw/triggers and the six routes below it.
void triggerRoutes(Routes& routes);

}  // namespace corvane::web
