#pragma once
// The mod API's people routes: profiles (read, replace, update, write again), memories (read, add,
// search with the recall's scores), the status tags mods put on people, and the persistent people with the
// places where they may be met.
#include "program/web/routes.h"

namespace corvane::web {

void modPeopleRoutes(Routes& routes);
// The two status tag routes (their own step of the mod API).
void modStatusTagRoutes(Routes& routes);

}  // namespace corvane::web
