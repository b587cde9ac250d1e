#include "program/web/feed_stream.h"

#include <chrono>

#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/web/json_replies.h"
#include "program/web/server.h"

namespace corvane::web {
namespace {

constexpr auto kPing = std::chrono::seconds(15);

}  // namespace

void streamFeed(Request& request, Reply& reply) {
  if (!reply.canFlush()) return fail(reply, 500, "no streaming");
  reply.setHeader("Content-Type", "text/event-stream");
  reply.setHeader("Cache-Control", "no-cache");
  auto queue = subscribe();
  // The head goes out at once: a client sees the stream open, and a client that leaves is noticed
  // from now on rather than at the first write.
  reply.flush();
  // Like a ticker: a late tick is delivered once, and the next one keeps to the 15 s grid.
  SteadyTime nextPing = clock().steadyNow() + kPing;
  while (!request.cancelled.stop_requested()) {
    SteadyTime now = clock().steadyNow();
    if (now >= nextPing) {
      reply.write(": ping\n\n");
      reply.flush();
      while (nextPing <= now) nextPing += kPing;
      continue;
    }
    if (auto message = queue->popFor(nextPing - now, request.cancelled)) {
      reply.write("data: ");
      reply.write(*message);
      reply.write("\n\n");
      reply.flush();
    }
  }
  queue.end();
}

}  // namespace corvane::web
