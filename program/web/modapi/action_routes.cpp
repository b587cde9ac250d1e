/*
 * Lets a page list, switch, edit, check and run the game actions. The registry in the actions area
 * holds the definitions; the handlers here look them up by name, change files in the actions
 * folder and then have the registry read them again, so an edit takes effect without a restart.
 * Switches go to the configuration instead of the files. Running needs a connected game, while the
 * other handlers don't ask for one themselves.
 */
#include "program/web/modapi/action_routes.h"

#include <filesystem>

#include "platform/files.h"
#include "program/actions/action_files.h"
#include "program/actions/action_registry.h"
#include "program/actions/rules.h"
#include "program/actions/run_action.h"
#include "program/config/config.h"
#include "program/events/yaml.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/web/dashboard_prompt_routes.h"
#include "program/web/fw_helpers.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

constexpr std::string_view kNoSuchAction = "no such action";
constexpr std::string_view kBadFileName = "bad file name";

// ID and name are looked up once per list request and reused for every action's row.
struct Person {
  std::string ID, Name;
};

// The 25 nearest living humans with their names, nearest first.
std::vector<Person> nearbyNamed() {
  std::vector<Person> out;
  for (const Ped& ped : nearbyPeople(25)) out.push_back({ped.ID, npcs::npcName(ped.ID)});
  return out;
}

Json personJson(const Person& p) { return {{"id", p.ID}, {"name", p.Name}}; }

// Builds one action's row. Each person nearby is tested against the action, so the cost of a list
// grows with actions times people: 40 actions and 25 people make 1000 tests.
Json actionRow(const actions::ActionDef& action, const std::vector<Person>& nearby) {
  const actions::ActionFile& file = action.File;
  Json row = Json::object();
  row["name"] = action.Name;
  row["category"] = action.Category;
  row["description"] = action.Description;
  row["effect"] = action.Effect;
  row["params"] = action.Params;
  // Comes from the current switches, not from the action's file.
  row["enabled"] = actions::actionEnabled(action.Name);
  row["source"] = action.Source;
  row["file"] = action.FileName;
  row["executor"] = toJson(file.Executor);
  std::vector<std::string> rules = ruleText(file.EligibilityRules);
  // The condition text of the action stands in only when its file gives no rules.
  if (rules.empty() && !action.When.empty()) rules.push_back(action.When);
  // Empty rules and tags are sent as null, not as empty arrays.
  row["rules"] = rules.empty() ? Json(nullptr) : Json(rules);
  row["tags"] = file.Tags.empty() ? Json(nullptr) : Json(file.Tags);
  row["priority"] = file.DefaultPriority;
  // Actions from plug-ins are shown as experimental whatever their own flag says: a source of
  // "plugin:x" is enough.
  row["experimental"] = action.Experimental || action.Source.starts_with("plugin:");
  Json eligible = Json::array();
  for (const Person& p : nearby)
    if (actions::actionEligibleNow(action, p.ID)) eligible.push_back(personJson(p));
  row["eligible_npcs"] = std::move(eligible);
  return row;
}

void list(Request&, Reply& reply) {
  // Taken once, so that the eligible people in the rows and the "nearby" list agree.
  const std::vector<Person> nearby = nearbyNamed();
  Json rows = Json::array();
  for (const auto& action : actions::registeredActions()) rows.push_back(actionRow(*action, nearby));
  Json people = Json::array();
  for (const Person& p : nearby) people.push_back(personJson(p));
  auto config = C();
  writeJSON(reply, Json{{"actions", std::move(rows)},
                        {"errors", actions::actionFileErrors()},
                        {"enabled", config->ActionsEnabled},
                        {"embedded", config->EmbeddedActions},
                        {"nearby", std::move(people)},
                        {"dir", actions::actionsFolder().string()}});
}

void toggle(Request& request, Reply& reply) {
  Json body;
  // On failure the helper has already answered, so the handler just returns.
  if (!readLooseObject(request, reply, body)) return;
  // The three switches are independent and may come together. A name without "enabled", or the
  // reverse, changes no single action.
  const std::string name = presentText(body, "name").value_or("");
  const auto enabled = presentBool(body, "enabled");
  const auto all = presentBool(body, "all");
  const auto embedded = presentBool(body, "embedded");
  // In force whether or not config.json could be written; the user hears when it was not.
  auto saved = updateConfig([&](Config& c) {
    if (!name.empty() && enabled) c.Actions[name] = ActionSetting{*enabled};
    if (all) c.ActionsEnabled = *all;
    if (embedded) c.EmbeddedActions = *embedded;
  });
  if (answeredUnsaved(reply, saved)) return;
  ok(reply);
}

void showYaml(Request& request, Reply& reply) {
  actions::ActionPtr action = actions::actionByName(request.queryValue("name"));
  if (!action) return fail(reply, 404, kNoSuchAction);
  // The file's own text is preferred, as it keeps comments and layout. If there's no file or it
  // can't be read, the definition in memory is encoded, and the empty "file" tells the page so.
  if (!action->FileName.empty())
    if (auto text = platform::readWholeFile(actions::actionsFolder() / action->FileName))
      return writeJSON(reply, Json{{"file", action->FileName}, {"yaml", *text}});
  writeJSON(reply, Json{{"file", ""}, {"yaml", events::yamlEncode(action->File)}});
}

// All checks come before the write, so text that doesn't decode, has no name or makes no valid
// action never replaces a file.
void save(Request& request, Reply& reply) {
  YamlFileBody body;
  if (auto read = readJSON(request, body); !read) return badBody(reply, read.error());
  actions::ActionFile file;
  if (auto decoded = events::yamlDecode(body.Yaml, file); !decoded)
    return fail(reply, 400, "YAML: " + decoded.error().message);
  if (file.Name.empty()) return fail(reply, 400, "the action needs a name");
  // Built only to learn whether the definition is valid; the result is dropped, and the reload
  // below makes the one in use.
  if (auto built = actions::defFromFile("file", "", file); !built) return fail(reply, 400, built.error().message);
  // Without a file name the action's name gives it: "Wave" becomes "Wave.yaml". The result goes
  // through the same name check as a submitted one, since an action's name is free text.
  std::string name = body.File.empty() ? file.Name + ".yaml" : body.File;
  if (!yamlFileName(name)) return fail(reply, 400, kBadFileName);
  // Writes the submitted text, not a new encoding of the decoded action.
  if (auto written = writePageFile(actions::actionsFolder(), name, body.Yaml); !written)
    return fail(reply, 500, written.error().message);
  actions::reloadActions();
  ok(reply);
}

void remove(Request& request, Reply& reply) {
  YamlFileBody body;
  if (!readLoose(request, reply, body)) return;
  // Checked before the name is joined to the actions folder.
  if (!yamlFileName(body.File)) return fail(reply, 400, kBadFileName);
  if (auto removed = removePageFile(actions::actionsFolder(), body.File); !removed)
    return fail(reply, 500, removed.error().message);
  // As at start: the default files of the built-ins come back, then every file is read again.
  actions::loadActions();
  ok(reply);
}

void reload(Request&, Reply& reply) {
  actions::reloadActions();
  ok(reply);
}

// Shared by check and run; check makes no use of the parameters.
struct RunBody {
  std::string Name;
  std::string Npc;
  actions::Params Params;
  static constexpr auto jsonFields() {
    return std::tuple{field("name", &RunBody::Name), field("npc", &RunBody::Npc), field("params", &RunBody::Params)};
  }
};

void check(Request& request, Reply& reply) {
  RunBody body;
  if (!readLoose(request, reply, body)) return;
  actions::ActionPtr action = actions::actionByName(body.Name);
  if (!action) return fail(reply, 404, kNoSuchAction);
  // Judges the rules in the action's file for this one person and sends each rule's result along
  // with the overall verdict.
  auto verdict = actions::evalRules(action->File.EligibilityRules, body.Npc);
  writeJSON(reply, Json{{"eligible", verdict.pass},
                        {"detail", toJson(verdict.results)},
                        {"rules", ruleText(action->File.EligibilityRules)}});
}

// What the action does is reported on the feed by the run itself; the route only says it was handed on.
void run(Request& request, Reply& reply) {
  RunBody body;
  if (!readLoose(request, reply, body)) return;
  // The connection is tested first, so without a game even an unknown action gets 409, not 404.
  // The same snapshot is then given to the run.
  SnapshotPtr world = currentWorld();
  if (!world) return fail(reply, 409, "the game isn't connected");
  if (!actions::actionByName(body.Name)) return fail(reply, 404, kNoSuchAction);
  // Set after decoding and overwriting any value of that key in the request, so each run from this
  // route carries "_forced" as "1".
  body.Params.insert_or_assign(std::string("_forced"), std::string("1"));
  actions::runAction(world, body.Name, std::move(body.Params), npcs::npcSnapshot(body.Npc));
  ok(reply);
}

}  // namespace

void actionRoutes(Routes& routes) {
  routes.handle("GET /api/fw/actions", list);
  routes.handle("POST /api/fw/actions/toggle", toggle);
  routes.handle("GET /api/fw/actions/yaml", showYaml);
  routes.handle("POST /api/fw/actions/save", save);
  routes.handle("POST /api/fw/actions/delete", remove);
  routes.handle("POST /api/fw/actions/reload", reload);
  routes.handle("POST /api/fw/actions/check", check);
  routes.handle("POST /api/fw/actions/run", run);
}

}  // namespace corvane::web
