#pragma once
// The actions page: every registered action with its rules, executor, tags and who may take it now; the
// switches of single actions, of all actions and of embedded actions; the action files in "actions"
// (shown, saved as sent, deleted, reloaded); why an action is or is not open to a person; and running an
// action on a person by hand. The registry, the rules and the executors belong to the actions area.
#include "program/web/routes.h"

namespace corvane::web {

// GET /api/fw/actions and the seven routes below it.
void actionRoutes(Routes& routes);

}  // namespace corvane::web
