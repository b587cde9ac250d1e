#pragma once
#include "program/web/http.h"

namespace corvane::web {

// GET /api/stream: the dashboard's server-sent events from the feed hub: the head at once, then one
// "data:" event per message and a ": ping" comment every 15 s, until the request is cancelled. A client that stops reading loses
// messages (its hub queue is full) and never slows a publisher. Needs a reply that can be flushed,
// else 500 "no streaming".
void streamFeed(Request& request, Reply& reply);

}  // namespace corvane::web
