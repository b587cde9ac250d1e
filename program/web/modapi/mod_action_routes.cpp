/*
 * Lets mods add actions to the program's registry over HTTP, ask about them and run them, and play
 * paired animations. Each handler decodes its input, checks it and hands the work to the actions
 * area, which keeps the actions; the only state held here is the two announced tables, behind
 * their own mutex. Check and execute look the name up first and answer 404 when it is unknown.
 * Running an action and the paired routes also need a connected game and answer 409 without one.
 * The handlers are registered through modRoute, so a call also marks the calling mod as seen.
 */
#include "program/web/modapi/mod_action_routes.h"

#include <cmath>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "program/actions/action_registry.h"
#include "program/actions/gestures/paired.h"
#include "program/actions/rules.h"
#include "program/actions/run_action.h"
#include "program/base/own_server.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/templates/decorators_url.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mod_api.h"

namespace corvane::web {
namespace {

// The keys of a registration body that only this route knows.
struct RegistrationExtras {
  std::string Mod, CallbackURL, CustomCategory, CategoryStr, TriggeringEventTypesCsv, EligibilityScriptName,
      ExecutionScriptName;
  static constexpr auto jsonFields() {
    return std::tuple{field("mod", &RegistrationExtras::Mod),
                      field("callbackUrl", &RegistrationExtras::CallbackURL),
                      field("customCategory", &RegistrationExtras::CustomCategory),
                      field("categoryStr", &RegistrationExtras::CategoryStr),
                      field("triggeringEventTypesCsv", &RegistrationExtras::TriggeringEventTypesCsv),
                      field("eligibilityScriptName", &RegistrationExtras::EligibilityScriptName),
                      field("executionScriptName", &RegistrationExtras::ExecutionScriptName)};
  }
};

// One row of the action list: the registered definition together with the enabled state as it is
// at the time of the request.
struct ActionRow {
  std::string Name;
  bool Enabled = false;
  std::string Source, Category;
  actions::ActionFile Definition;
  static constexpr auto jsonFields() {
    return std::tuple{field("name", &ActionRow::Name), field("enabled", &ActionRow::Enabled),
                      field("source", &ActionRow::Source), field("category", &ActionRow::Category),
                      field("definition", &ActionRow::Definition)};
  }
};

// Shared by check and execute. Check uses only Actor; Params are passed on when the action is run.
struct ActorBody {
  std::string Actor;
  std::map<std::string, std::string> Params;
  static constexpr auto jsonFields() {
    return std::tuple{field("actor", &ActorBody::Actor), field("params", &ActorBody::Params)};
  }
};

// Body of both announcement routes, for a category or a tag.
struct NamedText {
  std::string Name, Description;
  static constexpr auto jsonFields() {
    return std::tuple{field("name", &NamedText::Name), field("description", &NamedText::Description)};
  }
};

// Body of the paired-animation route. Every number may be left at 0; a MaxApart of 0 switches the
// distance check off.
struct PairedBody {
  std::string Anchor, Mover, AnchorDict, AnchorClip, MoverDict, MoverClip;
  double Forward = 0, Side = 0, Heading = 0, MaxApart = 0;
  bool Loop = false;
  std::int64_t Ms = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("anchor", &PairedBody::Anchor),
                      field("mover", &PairedBody::Mover),
                      field("anchorDict", &PairedBody::AnchorDict),
                      field("anchorClip", &PairedBody::AnchorClip),
                      field("moverDict", &PairedBody::MoverDict),
                      field("moverClip", &PairedBody::MoverClip),
                      field("forward", &PairedBody::Forward),
                      field("side", &PairedBody::Side),
                      field("heading", &PairedBody::Heading),
                      field("loop", &PairedBody::Loop),
                      field("ms", &PairedBody::Ms),
                      field("maxApart", &PairedBody::MaxApart)};
  }
};

// The categories and tags mods announce (a part of the program). Nothing else reads them.
struct ModTables {
  std::mutex mutex;  // guards both tables
  std::map<std::string, std::string> categories, tags;
};
ModTables& modTables() { return part<ModTables>(); }

void listActions(Request&, Reply& reply) {
  Json rows = Json::array();
  // Enabled is asked by name for each row instead of being read from the definition, since the two
  // can differ.
  for (const auto& action : actions::registeredActions())
    rows.push_back(toJson(
        ActionRow{action->Name, actions::actionEnabled(action->Name), action->Source, action->Category, action->File}));
  writeJSON(reply, rows);
}

void registerAction(Request& request, Reply& reply) {
  auto body = readJSONValue(request);
  // The same JSON is decoded twice, once into the action definition and once into the extras, so
  // each picks up its own keys. Both must decode, and the definition must carry a name.
  actions::ActionFile file;
  RegistrationExtras extras;
  if (!body || !decodeInto(*body, file) || !decodeInto(*body, extras) || file.Name.empty())
    return fail(reply, 400, "name is required");
  // A mod's callback runs whatever the model picks: only a program on this PC may receive it.
  if (!extras.CallbackURL.empty() && !templates::isLocalCallback(extras.CallbackURL))
    return fail(reply, 400, "callbackUrl must be on this PC");
  // Both ways of giving a target are checked, callbackUrl and the executor's own URL, so that an
  // action cannot call back into this server.
  if (callsOwnServer(extras.CallbackURL) || callsOwnServer(file.Executor.URL))
    return fail(reply, 400, kOwnServerCallback);
  // The first non-empty one wins: the definition's category, customCategory, categoryStr, then
  // "Mods". A body with only categoryStr "Social" lands in "Social".
  if (file.Category.empty())
    file.Category = !extras.CustomCategory.empty() ? extras.CustomCategory
                    : !extras.CategoryStr.empty()  ? extras.CategoryStr
                                                   : "Mods";
  // An executor URL in the definition beats callbackUrl. Without one, the whole executor is
  // replaced by an http call to the callback.
  if (!extras.CallbackURL.empty() && file.Executor.URL.empty())
    file.Executor = {.Type = "http", .URL = extras.CallbackURL};
  if (!extras.TriggeringEventTypesCsv.empty()) {
    std::string_view rest = extras.TriggeringEventTypesCsv;
    // Splits at commas and trims each piece: "death, combat" adds "death" and "combat" to the
    // events the definition already lists. At the last piece find gives npos, substr then takes
    // the rest, and the loop ends only after that piece is added.
    while (true) {
      std::size_t comma = rest.find(',');
      file.TriggeringEvents.emplace_back(trimSpace(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }
  // A priority of 0 counts as not given, so a registration that asks for 0 gets 5.
  if (file.DefaultPriority == 0) file.DefaultPriority = 5;
  // An action without any mapping still gets one parameter, the speaker.
  if (file.ParameterMapping.empty()) file.ParameterMapping.push_back({.Type = "speaker"});
  // Both flags are set after decoding, so whatever the body says about them is overridden.
  file.Enabled = true;
  file.IsShortLived = true;
  // The action is recorded under the mod's name: the body's "mod", else the header, else "api".
  // The definition is moved away here and must not be used afterwards.
  if (auto added = actions::registerAPIAction(modName(request, extras.Mod), std::move(file)); !added)
    return fail(reply, 400, added.error().message);
  ok(reply);
}

// An unknown name is a normal answer here, with both flags false, not a 404. The null test comes
// first so that the name is read only from an action that exists.
void showAction(Request& request, Reply& reply) {
  auto action = actions::actionByName(request.pathValue("name"));
  writeJSON(reply,
            Json{{"registered", action != nullptr}, {"enabled", action && actions::actionEnabled(action->Name)}});
}

// Only actions that came in through this API can be removed here; for one loaded from a file the
// registry refuses and the caller gets the 404 text.
void removeAction(Request& request, Reply& reply) {
  if (!actions::unregisterAPIAction(request.pathValue("name")))
    return fail(reply, 404,
                "no API-registered action with that name (file actions are removed by deleting their YAML)");
  ok(reply);
}

// The body is optional: if it cannot be read, the actor stays empty and the rules are evaluated
// for an empty id.
void checkAction(Request& request, Reply& reply) {
  ActorBody body;
  (void)readJSON(request, body);
  auto action = actions::actionByName(request.pathValue("name"));
  if (!action) return fail(reply, 404, "no such action");
  actions::RulesVerdict verdict = actions::evalRules(action->File.EligibilityRules, body.Actor);
  const bool enabled = actions::actionEnabled(action->Name);
  // The two causes are reported apart, so a caller can see what stands in the way: passing rules
  // on a disabled action give eligible false, rules_pass true and enabled false.
  writeJSON(reply, Json{{"eligible", verdict.pass && enabled},
                        {"rules_pass", verdict.pass},
                        {"enabled", enabled},
                        {"conditions", toJson(verdict.results)}});
}

void executeAction(Request& request, Reply& reply) {
  ActorBody body;
  if (!readJSON(request, body) || body.Actor.empty()) return fail(reply, 400, "actor is required");
  // An unknown name is refused as check refuses it, not reported as done.
  const std::string name = request.pathValue("name");
  if (!actions::actionByName(name)) return fail(reply, 404, "no such action");
  // The snapshot is taken once and handed to the run, so the connection test and the action look
  // at the same state of the world.
  SnapshotPtr world = currentWorld();
  if (!world) return fail(reply, 409, "the game isn't connected");
  npcs::NPC person = npcs::npcSnapshot(body.Actor);
  // Someone without a stored record comes back with an empty ID; filling in the requested one lets
  // the action run for them too.
  if (person.ID.empty()) person.ID = body.Actor;
  // The ok that follows says the action was handed over; it carries nothing about the outcome.
  actions::runAction(world, name, body.Params, person);
  ok(reply);
}

void eligibleActions(Request& request, Reply& reply) {
  Json names = Json::array();
  for (const auto& action : actions::eligibleFor(request.pathValue("id"))) names.push_back(action->Name);
  writeJSON(reply, names);
}

// The member pointer picks the table, so categories and tags share one handler. Announcing a name
// again replaces its description.
void announce(Request& request, Reply& reply, std::map<std::string, std::string> ModTables::*table) {
  NamedText body;
  (void)readJSON(request, body);
  auto& tables = modTables();
  std::lock_guard lock(tables.mutex);
  (tables.*table)[body.Name] = body.Description;
  ok(reply);
}

// The checks run in order: the two names, the clips, the connection, and last the distance, which
// needs a world snapshot.
void playPairedRoute(Request& request, Reply& reply) {
  PairedBody body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad JSON");
  // Trimmed before the comparison, which ignores ASCII case: "Anna " and "anna" are one person and
  // are refused.
  body.Anchor = std::string(trimSpace(body.Anchor));
  body.Mover = std::string(trimSpace(body.Mover));
  if (body.Anchor.empty() || body.Mover.empty() || lowerAscii(body.Anchor) == lowerAscii(body.Mover))
    return fail(reply, 400, "anchor and mover are two different people");
  if (body.MoverClip.empty() || body.AnchorClip.empty() || body.MoverDict.empty())
    return fail(reply, 400, "moverDict, moverClip and anchorClip are required");
  // Both clips often sit in one dictionary, so a missing anchorDict means the mover's.
  if (body.AnchorDict.empty()) body.AnchorDict = body.MoverDict;
  if (!isConnected()) return fail(reply, 409, "the game isn't connected");
  if (body.MaxApart > 0) {
    SnapshotPtr world = currentWorld();
    if (!world) return fail(reply, 409, "the game isn't connected");
    // Gives a position for the player or for a living person in the snapshot; someone dead or not
    // in it gives nothing, which becomes the 404 below.
    auto locate = [&](const std::string& id) -> std::optional<std::pair<double, double>> {
      if (id == "player") return std::pair{world->PlayerState.X, world->PlayerState.Y};
      const Ped* p = world->ped(id);
      if (!p || p->Dead) return std::nullopt;
      return std::pair{p->X, p->Y};
    };
    auto a = locate(body.Anchor), m = locate(body.Mover);
    if (!a || !m) return fail(reply, 404, "one of them isn't nearby");
    // Measured on the ground plane; height is left out. Positions (0, 0) and (3, 4) are 5.0 m
    // apart, so maxApart 4 refuses them while maxApart 5 lets them through.
    const double apart = std::hypot(a->first - m->first, a->second - m->second);
    if (apart > body.MaxApart) return fail(reply, 409, fmt::format("they are {:.1f} m apart", apart));
  }
  // In the animation A is the mover and B the anchor, though playPaired takes the anchor first.
  // Mixing up the two orders would have each person play the other's clip.
  actions::PairedAnim anim{.Name = "api",
                           .DictA = body.MoverDict,
                           .ClipA = body.MoverClip,
                           .DictB = body.AnchorDict,
                           .ClipB = body.AnchorClip,
                           .Fwd = body.Forward,
                           .Side = body.Side,
                           .Hdg = body.Heading,
                           .Loop = body.Loop,
                           .Ms = body.Ms};
  if (auto played = actions::playPaired(body.Anchor, body.Mover, anim); !played)
    return fail(reply, 409, played.error().message);
  ok(reply);
}

// The stop command names nobody, so the caller cannot choose a pair.
void stopPaired(Request&, Reply& reply) {
  if (!isConnected()) return fail(reply, 409, "the game isn't connected");
  sendCmd(cmd::pairStop());
  ok(reply);
}

}  // namespace

// Listing, showing, removing and the two announcements are marked Quick; registering, checking,
// running and the eligible list, which do more work in the actions area, are not.
void modActionRoutes(Routes& routes) {
  routes.handle("GET /api/v1/actions", modRoute(listActions), Runs::Quick);
  routes.handle("POST /api/v1/actions", modRoute(registerAction));
  routes.handle("GET /api/v1/actions/{name}", modRoute(showAction), Runs::Quick);
  routes.handle("DELETE /api/v1/actions/{name}", modRoute(removeAction), Runs::Quick);
  routes.handle("POST /api/v1/actions/{name}/check", modRoute(checkAction));
  routes.handle("POST /api/v1/actions/{name}/execute", modRoute(executeAction));
  routes.handle("GET /api/v1/actors/{id}/eligible-actions", modRoute(eligibleActions));
  routes.handle("POST /api/v1/actions/categories",
                modRoute([](Request& r, Reply& reply) { announce(r, reply, &ModTables::categories); }), Runs::Quick);
  routes.handle("POST /api/v1/actions/tags",
                modRoute([](Request& r, Reply& reply) { announce(r, reply, &ModTables::tags); }), Runs::Quick);
}

// Only the stop is marked Quick: it sends one command, while playing may read the world and goes
// through playPaired.
void modPairedRoutes(Routes& routes) {
  routes.handle("POST /api/v1/animations/paired", modRoute(playPairedRoute));
  routes.handle("POST /api/v1/animations/paired/stop", modRoute(stopPaired), Runs::Quick);
}

}  // namespace corvane::web
