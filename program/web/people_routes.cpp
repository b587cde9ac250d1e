#include "program/web/people_routes.h"

#include <chrono>

#include "program/ai/roles.h"
#include "program/ai/scene.h"
#include "program/base/clock.h"
#include "program/config/config.h"
#include "program/dialogue/points.h"
#include "program/npcs/schedule.h"
#include "program/npcs/schedule_write.h"
#include "program/npcs/vision_look.h"
#include "program/templates/catalogue_points.h"
#include "program/templates/prompts.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

void sceneStatus(Request&, Reply& reply) {
  ai::Scene scene = ai::sceneState();
  std::int64_t age = -1;
  if (!scene.At.isZero())
    age = std::chrono::duration_cast<std::chrono::seconds>(clock().now() - scene.At.at()).count();
  writeJSON(reply, Json{{"description", scene.Description},
                        {"age_s", age},
                        {"error", scene.Failure},
                        {"has_image", !scene.Jpeg.empty()},
                        {"interval_s", C()->RuruzuvadInterval},
                        {"vision_ok", ai::roleUsable("vision")}});
}

void latestJpeg(Request&, Reply& reply) {
  ai::Scene scene = ai::sceneState();
  if (scene.Jpeg.empty()) return fail(reply, 404, "no screenshot yet");
  reply.setHeader("Content-Type", "image/jpeg");
  reply.setHeader("Cache-Control", "no-store");
  reply.write(std::string_view(reinterpret_cast<const char*>(scene.Jpeg.data()), scene.Jpeg.size()));
}

void describeNow(Request&, Reply& reply) {
  (void)ai::requestScene();  // a request already waiting covers this one
  writeJSON(reply, Json{{"ok", true}});
}

}  // namespace

void sceneRoutes(Routes& routes) {
  routes.handle("GET /api/ruruzuvad", sceneStatus, Runs::Quick);
  routes.handle("GET /api/ruruzuvad/latest.jpg", latestJpeg, Runs::Quick);
  routes.handle("POST /api/ruruzuvad/now", describeNow);
}

void wirePeopleAndScenes() {
  ai::scenePoints().renderPrompt.set([](const ai::SceneVars& vars) -> Result<std::string> {
    Json variables{{"place", vars.Place},
                   {"indoors", vars.Indoors},
                   {"weather", vars.Weather},
                   {"time", vars.Time},
                   {"previous", vars.Previous}};
    auto rendered = templates::renderPromptErr("ruruzuvad_scene", variables);
    if (rendered.error) return std::unexpected(*rendered.error);
    return rendered.text;
  });
  ai::scenePoints().clockText.set([](const Snapshot& world) { return templates::cataloguePoints().clockText(world); });
  npcs::lookPoints().describePrompt.set([](const std::string& gender) -> Result<std::string> {
    auto rendered = templates::renderPromptErr("describe_person", Json{{"gender", gender}});
    if (rendered.error) return std::unexpected(*rendered.error);
    return rendered.text;
  });
  npcs::lookPoints().namePrompt.set([](const Json& variables) -> Result<std::string> {
    auto rendered = templates::renderPromptErr("persona_name", variables);
    if (rendered.error) return std::unexpected(*rendered.error);
    return rendered.text;
  });
  npcs::scheduleWritePoints().schedulePrompt.set([](const Json& variables) -> Result<std::string> {
    Json withSetting = variables;
    withSetting["setting"] = templates::renderPrompt("setting");
    auto rendered = templates::renderPromptErr("schedule", withSetting);
    if (rendered.error) return std::unexpected(*rendered.error);
    return rendered.text;
  });
  templates::cataloguePoints().sceneDescription.set([] { return ai::sceneDescription(); });
  dialogue::dialoguePoints().scheduleNow.set(
      [](const npcs::NPC& npc, int weekday, double hour) -> std::optional<dialogue::ScheduleEntry> {
        auto now = npcs::scheduleNow(weekday, hour, npc);
        if (!now) return std::nullopt;
        return dialogue::ScheduleEntry{now->Category, now->LocationCoords[0], now->LocationCoords[1]};
      });
}

}  // namespace corvane::web
