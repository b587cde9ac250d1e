#pragma once

namespace corvane::web {

// Adds what the mod API and the framework pages bring: the mods view's listers, the outside mod bus, the
// /api/v1 routes, the save chain switch, the framework routes, the bus log and the known mods. Called by
// the web area's install, once, after the areas these read have been installed.
void installModApi();

}  // namespace corvane::web
