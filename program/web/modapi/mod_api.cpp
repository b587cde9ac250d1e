/*
 * Holds what the mod API's routes share: working out the calling mod's name and wrapping handlers
 * so that a call with the mod header counts as a sign of life. addModRoutes puts its own three
 * routes through that wrapper, on the registry it is given. Registration is the only one of them
 * that adds a mod: it checks the name, adds and saves the entry, then tells the log and the feed.
 */
#include "program/web/modapi/mod_api.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "program/link/game_state.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/text.h"
#include "common/version.h"
#include "program/web/json_replies.h"
#include "program/web/server.h"

namespace corvane::web {
namespace {

// The mod API's discovery answer.
struct ApiAbout {
  // The defaults are the answer itself; only GameConnected is filled in for each request.
  std::string Name = "Corvane API";
  std::string Version = kVersion;
  int Api = 1;
  bool GameConnected = false;
  std::string Docs = "the dashboard's API page, or API.md next to Corvane.exe";

  static constexpr auto jsonFields() {
    return std::tuple{field("name", &ApiAbout::Name), field("version", &ApiAbout::Version),
                      field("api", &ApiAbout::Api), field("game_connected", &ApiAbout::GameConnected),
                      field("docs", &ApiAbout::Docs)};
  }
};

// The cast matters where char is signed: the UTF-8 bytes of "é" (0xC3 0xA9) would be negative
// there, count as below 0x20 and get an accented name refused. 0x7f is DEL, the one ASCII control
// character above the range.
bool hasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

std::string modName(const Request& request, std::string_view bodyMod) {
  if (!bodyMod.empty()) return std::string(bodyMod);
  if (auto header = request.header(kModHeader); !header.empty()) return header;
  return "api";
}

void touchMod(std::string_view name) { modRegistry().touch(name); }
bool modLoaded(std::string_view name) { return modRegistry().loaded(name); }

// The closure owns the handler but only refers to the registry, which must therefore outlive the
// routes.
Handler modRoute(Handler handler, ModRegistry& registry) {
  return [handler = std::move(handler), &registry](Request& request, Reply& reply) {
    // Set before the handler runs, so its error answers carry the header too.
    reply.setHeader("Access-Control-Allow-Origin", "http://localhost");
    if (auto mod = request.header(kModHeader); !mod.empty()) registry.touch(mod);
    handler(request, reply);
  };
}

Handler modRoute(Handler handler) { return modRoute(std::move(handler), modRegistry()); }

void addModRoutes(Routes& routes, ModRegistry& registry) {
  routes.handle(
      "GET /api/v1",
      modRoute([](Request&, Reply& reply) { writeJSON(reply, ApiAbout{.GameConnected = isConnected()}); }, registry),
      Runs::Quick);

  routes.handle("POST /api/v1/mods/register",
                modRoute(
                    [&registry](Request& request, Reply& reply) {
                      ModInfo info;
                      // An empty body names no mod; any other unreadable body is answered with what is wrong with it.
                      if (auto read = readJSON(request, info); !read && read.error().message != kEmptyBody)
                        return failBody(reply, read.error());
                      // Trimming serves this test only; a name with spaces around it is stored as
                      // it was sent.
                      if (trimSpace(info.Name).empty()) return fail(reply, 400, "name is required");
                      // The name goes into mods.json as it is, and into every view of the mods.
                      if (hasControlCharacter(info.Name))
                        return fail(reply, 400, "name must not contain control characters");
                      // Counted in code points, not bytes: 100 letters "é" take 200 bytes and
                      // still pass, 101 do not.
                      if (codePoints(info.Name) > kMaxModName)
                        return fail(reply, 400, fmt::format("name is too long (at most {} characters)", kMaxModName));
                      // The log and the feed get the texts escaped and cut: a version is free text of any length.
                      std::string name = logSafe(info.Name), version = logSafe(info.Version);
                      // info is moved from here on, which is why the log texts were copied out
                      // before. The save must follow the add, or the file would lack the new mod.
                      registry.add(std::move(info));
                      registry.save();
                      logf("API: mod {} {} registered", name, version);
                      publish("system", "", "Mod connected: " + name + " " + version);
                      ok(reply);
                    },
                    registry));

  routes.handle("GET /api/v1/mods",
                modRoute([&registry](Request&, Reply& reply) { writeJSON(reply, registry.registered()); }, registry),
                Runs::Quick);
}

}  // namespace corvane::web
