/*
 * Answers the triggers page's requests by handing the work to the events area and writing the
 * result as JSON; no state is kept here between requests. A handler first decodes its body, and
 * when the body reader returns false it stops and leaves the answer to that reader. Saving and
 * deleting work on the trigger files and then reload the triggers, so the loaded set follows the
 * folder. The switches go into the config instead and need no reload.
 */
#include "program/web/modapi/trigger_routes.h"

#include "platform/files.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/events/schema.h"
#include "program/events/trigger.h"
#include "program/web/fw_helpers.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

constexpr std::string_view kBadFileName = "bad file name";

// The response types and audiences are written out here, so a new one appears in this answer only
// once it is added to these lists too.
void list(Request&, Reply& reply) {
  auto config = C();
  writeJSON(reply,
            Json{{"triggers", jsonRows(events::triggerList())},
                 {"fires", jsonRows(events::triggerFires())},
                 {"errors", events::triggerLoadErrors()},
                 {"enabled", config->TriggersEnabled},
                 {"dir", events::triggerFolder().string()},
                 {"response_types",
                  {"direct_narration", "npc_dialogue", "player_thought", "player_dialogue", "npc_thought",
                   "persistent_generic", "diary_entry", "dynamic_bio_update", "short_lived_event", "notification"}},
                 {"audiences",
                  {"player", "originator", "target", "originator_or_target", "nearby_npcs", "everyone", "followers",
                   "named"}}});
}

// A single trigger's switch needs both name and enabled; the switch for all stands on its own. One
// body may carry both: name "x", enabled false and all true stores false for x and turns triggers
// on as a whole, in one config update.
void toggle(Request& request, Reply& reply) {
  Json body;
  if (!readLooseObject(request, reply, body)) return;
  const std::string name = presentText(body, "name").value_or("");
  // An absent switch has to stay apart from false, or switching one trigger would turn all of them
  // off as well.
  const auto enabled = presentBool(body, "enabled");
  const auto all = presentBool(body, "all");
  // Stored even when no trigger has that name; in force whether or not config.json could be written.
  auto saved = updateConfig([&](Config& c) {
    if (!name.empty() && enabled) c.TriggerStates[name] = *enabled;
    if (all) c.TriggersEnabled = *all;
  });
  if (answeredUnsaved(reply, saved)) return;
  ok(reply);
}

// The query names a trigger, not a file: the path is built from the loaded trigger's FileName.
// Triggers that have no file are passed over and end in the 404.
void showYaml(Request& request, Reply& reply) {
  const std::string name = request.queryValue("name");
  for (const auto& trigger : events::triggerList()) {
    if (trigger.Name != name || trigger.FileName.empty()) continue;
    auto text = platform::readWholeFile(events::triggerFolder() / trigger.FileName);
    return writeJSON(reply, Json{{"file", trigger.FileName}, {"yaml", text.value_or("")}});
  }
  fail(reply, 404, "no trigger file with that name");
}

// The text is parsed before anything is written, so YAML that does not parse leaves the folder as
// it was. What is written is the text as sent, not a form rebuilt from the parsed trigger.
void save(Request& request, Reply& reply) {
  YamlFileBody body;
  if (!readLoose(request, reply, body)) return;
  auto trigger = events::parseTrigger(body.Yaml);
  if (!trigger) return fail(reply, 400, trigger.error().message);
  // Without a file name the trigger's own name makes one: "greet" becomes "greet.yaml". Both kinds
  // pass the same name check.
  std::string name = body.File.empty() ? trigger->Name + ".yaml" : body.File;
  if (!yamlFileName(name)) return fail(reply, 400, kBadFileName);
  if (auto written = writePageFile(events::triggerFolder(), name, body.Yaml); !written)
    return fail(reply, 500, written.error().message);
  events::reloadTriggers();
  ok(reply);
}

void remove(Request& request, Reply& reply) {
  YamlFileBody body;
  if (!readLoose(request, reply, body)) return;
  if (!yamlFileName(body.File)) return fail(reply, 400, kBadFileName);
  if (auto removed = removePageFile(events::triggerFolder(), body.File); !removed)
    return fail(reply, 500, removed.error().message);
  events::reloadTriggers();
  ok(reply);
}

void reload(Request&, Reply& reply) {
  events::reloadTriggers();
  ok(reply);
}

// Data takes any JSON here; the handler narrows it to an object.
struct TestBody {
  std::string EventType;
  Json Data;
  std::string Originator, Target, Text;
  static constexpr auto jsonFields() {
    return std::tuple{field("eventType", &TestBody::EventType), field("data", &TestBody::Data),
                      field("originator", &TestBody::Originator), field("target", &TestBody::Target),
                      field("text", &TestBody::Text)};
  }
};

// The event goes through the bus like any other, so it is in the bus log before the answer.
void test(Request& request, Reply& reply) {
  TestBody body;
  if (!readLoose(request, reply, body)) return;
  if (!events::getSchema(body.EventType)) return fail(reply, 400, "unknown event type");
  // Data that is missing or not an object, such as [1,2], becomes an empty object. The strings are
  // moved out of the body, so the answer is built from the returned event.
  events::Event event = events::emitEvent({.Type = body.EventType,
                                           .Data = body.Data.is_object() ? std::move(body.Data) : Json::object(),
                                           .Originator = std::move(body.Originator),
                                           .Target = std::move(body.Target),
                                           .Text = std::move(body.Text),
                                           .Source = "dashboard test"});
  writeJSON(reply, Json{{"id", event.ID}, {"text", event.Text}});
}

}  // namespace

void triggerRoutes(Routes& routes) {
  routes.handle("GET /api/fw/triggers", list);
  routes.handle("POST /api/fw/triggers/toggle", toggle);
  routes.handle("GET /api/fw/triggers/yaml", showYaml);
  routes.handle("POST /api/fw/triggers/save", save);
  routes.handle("POST /api/fw/triggers/delete", remove);
  routes.handle("POST /api/fw/triggers/reload", reload);
  routes.handle("POST /api/fw/triggers/test", test);
}

}  // namespace corvane::web
