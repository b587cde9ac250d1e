/*
 * Answers from the scene state that the AI area holds: the two reads take the current state, and
 * the POST asks for a new description without returning it, so a page sees the result by reading
 * again.
 */
#include "program/web/people_routes.h"

#include <chrono>

#include "program/ai/roles.h"
#include "program/ai/scene.h"
#include "program/base/clock.h"
#include "program/config/config.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

void sceneStatus(Request&, Reply& reply) {
  ai::Scene scene = ai::sceneState();
  // An age of -1 tells the page that no scene has been described yet, which 0 could not.
  double age = -1;
  if (!scene.At.isZero()) age = std::chrono::duration<double>(clock().now() - scene.At.at()).count();
  writeJSON(reply, Json{{"description", scene.Description},
                        {"age_s", age},
                        {"error", scene.Failure},
                        {"has_image", !scene.Jpeg.empty()},
                        {"interval", C()->RuruzuvadInterval},
                        {"usable", ai::roleUsable("vision")}});
}

void latestJpeg(Request&, Reply& reply) {
  ai::Scene scene = ai::sceneState();
  if (scene.Jpeg.empty()) return fail(reply, 404, "no screenshot yet");
  reply.setHeader("Content-Type", "image/jpeg");
  // The address stays the same while the picture changes, so a cached copy would show an old
  // scene.
  reply.setHeader("Cache-Control", "no-store");
  reply.write(std::string_view(reinterpret_cast<const char*>(scene.Jpeg.data()), scene.Jpeg.size()));
}

// Without a usable vision model the capture would end in nothing: the user is told why instead.
void describeNow(Request&, Reply& reply) {
  if (!ai::roleUsable("vision"))
    return fail(reply, 409, "the vision role has no usable model: give it one (and its key) on LLM Roles & Providers");
  (void)ai::requestScene();  // a request already waiting covers this one
  // The result of the request is dropped: ok says that it was made, not that a description is
  // ready.
  writeJSON(reply, Json{{"ok", true}});
}

}  // namespace

void sceneRoutes(Routes& routes) {
  routes.handle("GET /api/ruruzuvad", sceneStatus, Runs::Quick);
  routes.handle("GET /api/ruruzuvad/latest.jpg", latestJpeg, Runs::Quick);
  routes.handle("POST /api/ruruzuvad/now", describeNow);
}

}  // namespace corvane::web
