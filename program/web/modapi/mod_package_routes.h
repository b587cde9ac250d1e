#pragma once
// The mod API's behaviour package routes: add, test, list, remove, clear, and plan or cancel removals.
#include "program/web/routes.h"

namespace corvane::web {

void modPackageRoutes(Routes& routes);

}  // namespace corvane::web
