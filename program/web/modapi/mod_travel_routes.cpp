/*
 * Lets a mod send a person on a visit, set or clear the map waypoint, pass a few commands to the
 * game, and read game state and configuration. The handlers translate between JSON and the
 * vehicles, npcs and link code and keep nothing between requests. The failure status tells the
 * cases apart: 404 for an unknown person, 409 when the present state doesn't allow the request,
 * and 502 or 504 when setting or clearing the waypoint fails.
 */
#include "program/web/modapi/mod_travel_routes.h"

#include <fmt/format.h>

#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/actions/rules.h"
#include "program/config/config.h"
#include "program/dialogue/context_text.h"
#include "program/events/ui_port.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcstore.h"
#include "program/templates/actors.h"
#include "program/vehicles/rides.h"
#include "program/vehicles/visit.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mod_api.h"

namespace corvane::web {
namespace {

struct VisitBody {
  bool Urgent = false;
  std::string Target, By;
  static constexpr auto jsonFields() {
    return std::tuple{field("urgent", &VisitBody::Urgent), field("target", &VisitBody::Target),
                      field("by", &VisitBody::By)};
  }
};

// Takes three forms, tried in this order: "off" clears the waypoint, "actor" (with "to") points it
// at a person or their home, and otherwise x, y and z are used. Coordinates sent along with an
// actor are overwritten.
struct WaypointBody {
  double X = 0, Y = 0, Z = 0;
  std::string Actor, To;
  bool Off = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("x", &WaypointBody::X),   field("y", &WaypointBody::Y),
                      field("z", &WaypointBody::Z),   field("actor", &WaypointBody::Actor),
                      field("to", &WaypointBody::To), field("off", &WaypointBody::Off)};
  }
};

struct CommandBody {
  std::string Command;
  std::vector<std::string> Args;
  static constexpr auto jsonFields() {
    return std::tuple{field("command", &CommandBody::Command), field("args", &CommandBody::Args)};
  }
};

struct NotifyBody {
  std::string Text;
  static constexpr auto jsonFields() { return std::tuple{field("text", &NotifyBody::Text)}; }
};

// The body may be missing: the visit is then not urgent, and its target and "by" are empty.
void startVisit(Request& request, Reply& reply) {
  VisitBody body;
  (void)readJSON(request, body);
  npcs::NPC person = npcs::npcSnapshot(request.pathValue("id"));
  if (person.Key.empty()) return fail(reply, 404, "no such actor");
  auto started =
      vehicles::startVisitFull(body.Target, body.Urgent, "dashboard", "", lowerAscii(body.By), person, false);
  if (!started) return fail(reply, 409, started.error().message);
  writeJSON(reply, Json{{"message", *started}});
}

void listVisits(Request&, Reply& reply) { writeJSON(reply, vehicles::visitStatus()); }

void listRides(Request&, Reply& reply) { writeJSON(reply, Json(vehicles::rideStatus())); }

void waypointRoute(Request& request, Reply& reply) {
  WaypointBody body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad JSON");
  if (body.Off) {
    // Written with its namespace because the handler's parameter is also called request and hides
    // the function.
    auto answered = corvane::request([](std::string_view req) { return cmd::waypointOff(req); });
    if (!answered) return fail(reply, 504, answered.error().message);
    return ok(reply);
  }
  // Coordinates serve as the label until an actor gives a better one: 123.6 and -45.2 read "124,
  // -45".
  std::string label = fmt::format("{:.0f}, {:.0f}", body.X, body.Y);
  if (!body.Actor.empty()) {
    npcs::NPC person = npcs::npcSnapshot(body.Actor);
    if (person.Key.empty()) return fail(reply, 404, "no such actor");
    // Only the exact word "position" means where the person is now. Any other value, an empty one
    // included, means their home.
    if (body.To == "position") {
      auto found = templates::resolveActor(body.Actor);
      // This test must come before the ped pointer is used for the coordinates.
      if (!found.inWorld()) return fail(reply, 409, person.Name + " isn't in the world right now");
      body.X = found.ped->X, body.Y = found.ped->Y, body.Z = found.ped->Z;
      label = person.Name;
    } else {
      // The home is known only through the bio, so a person without a bio, or whose address isn't
      // found by storedAddress, gets a 409.
      std::optional<npcs::Address> home = person.Bio ? npcs::storedAddress(person.Bio->Address) : std::nullopt;
      if (!home) return fail(reply, 409, person.Name + " has no address yet (it comes with their bio)");
      body.X = home->X, body.Y = home->Y, body.Z = home->Z;
      label = home->Text;
    }
  }
  // Both x and y at 0 count as not given, which also catches an empty JSON object. A single 0 is
  // accepted, as in x 0 and y 35. Z isn't looked at.
  if (body.X == 0 && body.Y == 0) return fail(reply, 400, "no position");
  if (auto set = npcs::setWaypoint(body.X, body.Y, body.Z); !set) return fail(reply, 502, set.error().message);
  // Reached only after setWaypoint succeeded, so the player isn't told of a destination that
  // wasn't set.
  portOf<events::UiPort>()->gameUI(
      events::GameNotice{.Kind = "toast", .Title = "", .Text = "Destination set: " + label, .Seconds = 5});
  writeJSON(reply, Json{{"x", body.X}, {"y", body.Y}, {"label", label}});
}

void gameState(Request&, Reply& reply) {
  SnapshotPtr world = currentWorld();
  if (!world) return fail(reply, 409, "the game isn't connected");
  writeJSON(reply, Json{{"player", actions::valueJson(templates::playerInfo())},
                        {"world", dialogue::worldContext(world.get())},
                        {"snapshot", toJson(*world)}});
}

void gameCommand(Request& request, Reply& reply) {
  CommandBody body;
  if (!readJSON(request, body)) return fail(reply, 400, "bad JSON");
  // Only these three words pass, in exactly this spelling: "act" is refused. The arguments are not
  // checked here.
  if (body.Command != "ACT" && body.Command != "PKG" && body.Command != "NOTIFY")
    return fail(
        reply, 400,
        "commands: ACT <name> <ped> <target> <arg>, PKG <ped> <talk|hold|follow|clear> <target>, NOTIFY <text>");
  // The command word comes first and the arguments follow in order: "PKG" with args ["12", "hold"]
  // becomes PKG, 12, hold. The ok below says that the line was handed to sendCmd, not that the
  // game has acted on it.
  Command line{body.Command};
  line.insert(line.end(), body.Args.begin(), body.Args.end());
  sendCmd(line);
  ok(reply);
}

void notifyRoute(Request& request, Reply& reply) {
  NotifyBody body;
  (void)readJSON(request, body);
  notify(body.Text);
  ok(reply);
}

void configRoute(Request& request, Reply& reply) {
  // A copy, so emptying the secret fields leaves the running configuration alone. They are emptied
  // before the encoding, and both the full reply and the lookup by key work on what is encoded
  // here.
  Config copy = *C();
  copy.Providers.clear();
  copy.ElevenlabsKey.clear();
  copy.HFToken.clear();
  auto text = encodeConfig(copy);
  auto json = text ? parseJsonText(*text) : Result<Json>(std::unexpected(text.error()));
  if (!json) return fail(reply, 500, json.error().message);
  (*json)["providers"] = nullptr;
  const std::string key = request.queryValue("key");
  if (key.empty()) return writeJSON(reply, *json);
  const Json* at = &*json;
  std::string_view rest = key;
  // Follows the dotted key one name at a time: "a.b" looks up "a" in the whole configuration, then
  // "b" in what it found. A missing name, or a step into something that isn't an object, sets at
  // to null and ends the walk.
  while (at) {
    std::size_t dot = rest.find('.');
    std::string name(rest.substr(0, dot));
    if (!at->is_object()) at = nullptr;
    else if (auto it = at->find(name); it != at->end()) at = &*it;
    else at = nullptr;
    // Comes after the lookup so that the last name is looked up too. Without it, npos + 1 would
    // wrap to 0 and the same name would be looked up again.
    if (dot == std::string_view::npos) break;
    rest = rest.substr(dot + 1);
  }
  // An unknown key gives null and not an error, so it looks the same as a setting that is null.
  writeJSON(reply, Json{{"key", key}, {"value", at ? *at : Json(nullptr)}});
}

}  // namespace

// The visit and waypoint posts are left at the default. Setting or clearing a waypoint has to wait
// for an outcome before it can reply.
void modTravelRoutes(Routes& routes) {
  routes.handle("POST /api/v1/actors/{id}/visit", modRoute(startVisit));
  routes.handle("GET /api/v1/visits", modRoute(listVisits), Runs::Quick);
  routes.handle("POST /api/v1/waypoint", modRoute(waypointRoute));
  routes.handle("GET /api/v1/game/state", modRoute(gameState), Runs::Quick);
  routes.handle("POST /api/v1/game/command", modRoute(gameCommand), Runs::Quick);
  routes.handle("POST /api/v1/notify", modRoute(notifyRoute), Runs::Quick);
  routes.handle("GET /api/v1/config", modRoute(configRoute), Runs::Quick);
}

void modRideRoutes(Routes& routes) { routes.handle("GET /api/v1/rides", listRides, Runs::Quick); }

}  // namespace corvane::web
