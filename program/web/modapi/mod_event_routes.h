#pragma once
// The mod API's event routes: typed, short-lived and mod events onto the bus, the recent events, the live
// stream, the schemas and the triggers.
#include <string>

#include "program/web/http.h"
#include "program/web/routes.h"

namespace corvane::web {

// The stream's first comment, with the program's version.
std::string streamGreeting();
// GET /api/v1/events/stream: server-sent events of the bus, filtered by the "types" query, with a ping
// comment every 15 s, until the client leaves.
void streamEvents(Request& request, Reply& reply);
void modEventRoutes(Routes& routes);

}  // namespace corvane::web
