// The prompt files, the template language and the rendering belong to the templates area; these routes
// validate input, choose the sample subject and shape the replies. A preview never calls a model.
#include "program/web/dashboard_prompt_routes.h"

#include <algorithm>
#include <cmath>

#include "program/actions/action_registry.h"
#include "program/base/port.h"
#include "program/companions/packages.h"
#include "program/config/config.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/prompt_layout.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/memory/knowledge_entries.h"
#include "program/memory/memory_store.h"
#include "program/memory/recall.h"
#include "program/npcs/npcstore.h"
#include "program/templates/actors.h"
#include "program/templates/web_port.h"
#include "program/templates/persona_port.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/jinja_eval.h"
#include "program/templates/prompts.h"
#include "program/web/dashboard_body.h"
#include "program/web/json_replies.h"

namespace corvane::web {
namespace {

constexpr std::string_view kDialogueNote =
    "The full dialogue request in Glenmoor cache order ([cache] = cached prefix).";
// Sent with a preview that had no world or no person to render for, so that the page can tell
// example values from real ones.
constexpr std::string_view kExampleNote = "No NPC nearby: rendered with example values.";

// The separator is added just when something is already there: "phone" and "keys" give "phone,
// keys", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// Wraps a rendered text as a list of one message, so that the page finds the same "messages" shape
// as in a full dialogue preview.
Json userMessage(std::string text) { return Json::array({Json{{"role", "user"}, {"content", std::move(text)}}}); }

void promptsRoute(Request&, Reply& reply) {
  Json rows = Json::array();
  for (const auto& info : templates::promptList()) {
    Json row = toJson(info);
    // The text now in use goes out beside the default, so the page can compare them without
    // another request. A prompt that has no default gets an empty string there.
    row["text"] = templates::promptText(info.Name);
    auto fallback = templates::defaultPrompt(info.Name);
    row["default"] = fallback ? std::string(*fallback) : std::string();
    rows.push_back(std::move(row));
  }
  writeJSON(reply, rows);
}

// Shared by save, reset and preview. The reset reads only the name, the save the name and body,
// and the preview all three fields.
struct PromptBody {
  std::string Name;
  std::string Body;
  std::string Npc;
  static constexpr auto jsonFields() {
    return std::tuple{field("name", &PromptBody::Name), field("body", &PromptBody::Body),
                      field("npc", &PromptBody::Npc)};
  }
};

// The routes other than the save go on with empty fields when the body does not decode; a body over the
// cap is refused by all of them.
bool readLenient(Request& request, Reply& reply, PromptBody& body) {
  // False means that the reply has already been written, so the caller must return at once. Any
  // other read error is dropped on purpose, and the caller works with whatever fields were filled.
  auto read = readJSON(request, body);
  if (!read && read.error().message == kBodyTooLarge) {
    failBody(reply, read.error());
    return false;
  }
  return true;
}

void promptSaveRoute(Request& request, Reply& reply) {
  PromptBody body;
  // Strict, unlike the reset and the preview: the content of this body is stored, so one that does
  // not decode must stop here.
  if (auto read = readJSON(request, body); !read) return badBody(reply, read.error());
  if (auto saved = templates::savePrompt(body.Name, body.Body); !saved) return fail(reply, 400, saved.error().message);
  ok(reply);
}

void promptResetRoute(Request& request, Reply& reply) {
  PromptBody body;
  if (!readLenient(request, reply, body)) return;
  if (auto reset = templates::resetPrompt(body.Name); !reset) return fail(reply, 400, reset.error().message);
  // Returns the text in force after the reset, which the editor can show without loading the list
  // again.
  writeJSON(reply, Json{{"body", templates::promptText(templates::cleanPromptName(body.Name))}});
}

// The rendered body as one user message, or the named prompt rendered with the variables.
Result<std::string> renderOne(const std::string& name, const std::string& text, const Json& variables) {
  // An empty text means the stored prompt of that name. Otherwise the given text, such as an
  // unsaved edit, is rendered under that name, and its variables go through promptVars first;
  // renderPromptErr is handed the JSON as it is.
  templates::RenderResult result = text.empty() ? templates::renderPromptErr(name, variables)
                                                : templates::renderString(name, text, templates::promptVars(variables));
  if (!result.ok()) return std::unexpected(*result.error);
  return std::move(result.text);
}

// Ends in one of three ways: the whole dialogue request for a real person, one rendered text for a
// real person, or one rendered text with example values. A failed rendering is answered with 400
// and the message of the template or dialogue code.
void promptPreviewRoute(Request& request, Reply& reply) {
  PromptBody body;
  if (!readLenient(request, reply, body)) return;
  std::string name = templates::cleanPromptName(body.Name);
  std::string subject = body.Npc;
  // A person named in the request wins; otherwise the nearest living human is taken. The subject
  // stays empty when nobody is near.
  if (subject.empty())
    if (auto nearest = nearbyPeople(1); !nearest.empty()) subject = nearest.front().ID;
  SnapshotPtr world = currentWorld();
  // Both are needed. A person named in the request while there is no snapshot still gets the
  // example values below.
  if (world && !subject.empty()) {
    PreviewData data = previewData(*world, subject, "player");
    // These prompts are parts of a dialogue request, so they are shown inside the complete one.
    // That happens only without an edited body: when the editor sends text, that text alone is
    // rendered, even for a dialogue prompt.
    bool dialogue = name.starts_with("dialogue") || name.starts_with("submodules/") || name == "setting";
    if (body.Body.empty() && dialogue) {
      auto messages = dialogue::dialogueMessages(data.variables, data.npc);
      if (!messages) return fail(reply, 400, messages.error().message);
      return writeJSON(reply, Json{{"messages", toJson(*messages)}, {"npc", data.npc.Name}, {"note", kDialogueNote}});
    }
    auto text = renderOne(name, body.Body, data.variables);
    if (!text) return fail(reply, 400, text.error().message);
    return writeJSON(reply, Json{{"messages", userMessage(std::move(*text))}, {"npc", data.npc.Name}});
  }
  // No person's record is read on this path. Just these three variables are handed to the
  // template.
  Json example = {{"name", "Example NPC"}, {"target_name", npcs::playerName()}, {"trigger", "(example)"}};
  auto text = renderOne(name, body.Body, example);
  if (!text) return fail(reply, 400, text.error().message);
  writeJSON(reply, Json{{"messages", userMessage(std::move(*text))}, {"note", kExampleNote}});
}

struct SnippetBody {
  std::string Template;
  std::string Npc;
  static constexpr auto jsonFields() {
    return std::tuple{field("template", &SnippetBody::Template), field("npc", &SnippetBody::Npc)};
  }
};

void decoratorTestRoute(Request& request, Reply& reply) {
  SnippetBody body;
  // Only an oversized body is refused. After any other read error the test goes on, if need be
  // with an empty template.
  if (auto read = readJSON(request, body); !read && read.error().message == kBodyTooLarge)
    return failBody(reply, read.error());
  templates::Map variables;
  variables["player"] = templates::playerInfo();
  std::string subject = body.Npc;
  if (subject.empty())
    if (auto nearest = nearbyPeople(1); !nearest.empty()) subject = nearest.front().ID;
  // Set only when there is a subject, so a snippet that uses npc is rendered without that variable
  // when nobody is near. The player variable is set in either case.
  if (!subject.empty()) variables["npc"] = templates::actorInfo(subject);
  templates::RenderResult result = templates::renderString("test", body.Template, variables);
  if (!result.ok()) return fail(reply, 400, result.error->message);
  writeJSON(reply, Json{{"text", result.text}});
}

}  // namespace

std::vector<Ped> nearbyPeople(int n) {
  // Held until the function returns, because the list below keeps pointers into this snapshot's
  // Peds.
  SnapshotPtr world = currentWorld();
  if (!world || n <= 0) return {};
  const Player& p = world->PlayerState;
  // Pairs of distance and pointer, so that sorting moves small items and only the chosen people
  // are copied. Height counts: with the player at 0,0,0 a person at 3,4,0 is 5 away and comes
  // before one standing 6 above.
  std::vector<std::pair<double, const Ped*>> people;
  for (const Ped& ped : world->Peds)
    if (ped.Human && !ped.Dead) people.emplace_back(std::hypot(ped.X - p.X, ped.Y - p.Y, ped.Z - p.Z), &ped);
  // Stable, so people at equal distance keep their order in the snapshot. Only the distances are
  // compared, never the pointers.
  std::stable_sort(people.begin(), people.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Ped> out;
  // Ends at whichever comes first, the end of the list or n people, so the result can be shorter
  // than n.
  for (std::size_t i = 0; i < people.size() && out.size() < static_cast<std::size_t>(n); ++i)
    out.push_back(*people[i].second);
  return out;
}

PreviewData previewData(const Snapshot& world, const std::string& npcID, const std::string& targetID) {
  PreviewData data;
  data.npc = npcs::npcSnapshot(npcID);
  const Ped* found = world.ped(npcID);
  // A person who is not in the snapshot gets a default Ped. The preview still works then, with
  // default values for Combat and Cash.
  Ped ped = found ? *found : Ped{};
  ConfigRef config = C();
  std::string player = npcs::playerName();
  std::vector<std::string> kept = memory::persistentMemories(npcID);
  // At most the first five are shown; resize is guarded because on a shorter list it would add
  // empty entries.
  if (kept.size() > 5) kept.resize(5);
  // Scores only: no model-written query, and nothing is marked as recalled.
  Json recalled = toJson(memory::recallExplain(npcID, "hey", 5, true));
  // Fetched once and used for both Actions and ActionNames, so the two variables describe the same
  // actions in the same order.
  const std::vector<actions::ActionPtr> eligible = actions::eligibleFor(npcID);
  std::string actionNames;
  // Each name stands in backquotes: two actions A and B give `A`, `B`. The first one opens without
  // the comma.
  for (const auto& action : eligible) actionNames += (actionNames.empty() ? "`" : ", `") + action->Name + "`";
  // The nearby text as a reply writes it: of the current world when there is one.
  SnapshotPtr current = currentWorld();
  // The Trigger is a fixed sample line, and Recalled and Knowledge are both looked up with "hey",
  // so previews of one person differ by that person's data and not by the question. Values taken
  // from ped describe the world passed in, while Nearby prefers the current one.
  data.variables = Json{
      {"NpcID", npcID},
      {"Name", data.npc.Name},
      {"TargetName", npcs::npcName(targetID)},
      {"TargetID", targetID},
      {"Bio", portOf<templates::PersonaPort>()->bioText(data.npc)},
      {"Police", data.npc.Police},
      {"Combat", ped.Combat},
      {"PersistentMemories", Json(kept)},
      {"Items", joined(data.npc.Items)},
      {"Cash", ped.Cash},
      {"Bucked", data.npc.Bucked},
      {"PlayerItems", joined(config->PlayerItems)},
      {"World", portOf<templates::DialoguePort>()->worldContext(&world)},
      {"Nearby", dialogue::nearbyText(current ? *current : world, npcID, 6)},
      {"Events", events::eventLines(events::recentEvents(npcID, 6))},
      {"Since", dialogue::sinceLastSpoke(npcID, 5)},
      {"Recalled", recalled},
      {"Packages", companions::packageText(npcID)},
      {"Trigger", player + " says to you: \"Hey, what's going on?\""},
      {"Emotes", config->Emotes},
      {"EmbeddedActions", config->EmbeddedActions},
      {"Actions", actions::actionListText(eligible, npcID)},
      {"ActionNames", actionNames},
      {"Knowledge", memory::knowledgeFor(npcID, "hey")},
      {"Scene", portOf<templates::WebPort>()->sceneDescription()},
  };
  return data;
}

void dashboardPromptRoutes(Routes& routes) {
  routes.handle("GET /api/fw/prompts", promptsRoute);
  // The prompt's name travels in the body and not in the path, as names like those under
  // submodules/ contain a slash.
  routes.handle("POST /api/fw/prompt", promptSaveRoute);
  routes.handle("POST /api/fw/prompt/reset", promptResetRoute);
  routes.handle("POST /api/fw/prompt/preview", promptPreviewRoute);
  routes.handle("POST /api/fw/decorators/test", decoratorTestRoute);
}

}  // namespace corvane::web
