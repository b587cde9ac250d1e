#pragma once
// What every mod API route (/api/v1) shares: the calling mod's name, marking it as seen, the per-route
// wrapper, and the discovery and mod routes.
#include <cstddef>
#include <string>
#include <string_view>

#include "program/web/http.h"
#include "program/web/modapi/mods.h"
#include "program/web/routes.h"

namespace corvane::web {

inline constexpr std::string_view kModHeader = "X-Corvane-Mod";
// The longest name a registration takes, in characters: a mod's name is a label for lists and logs.
inline constexpr std::size_t kMaxModName = 100;

// The name a request's work is recorded under: the body's mod field, else the X-Corvane-Mod header,
// else "api".
std::string modName(const Request& request, std::string_view bodyMod);

// Marks a registered mod (any letter case) as seen now; others change nothing.
void touchMod(std::string_view name);
// Whether the mod registered in this run (any letter case).
bool modLoaded(std::string_view name);

// Wraps a mod API route: "Access-Control-Allow-Origin: http://localhost" on every answer, and the mod
// named in X-Corvane-Mod marked as seen before the route runs.
Handler modRoute(Handler handler, ModRegistry& registry);
Handler modRoute(Handler handler);

// GET /api/v1, POST /api/v1/mods/register and GET /api/v1/mods over the given registry.
void addModRoutes(Routes& routes, ModRegistry& registry);

}  // namespace corvane::web
