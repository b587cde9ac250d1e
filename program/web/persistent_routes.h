#pragma once
// The persistent people (list, portrait, persist, recall, describe, forget, edit), the relationships of
// the mod API and the streets seen with their labels.
#include <string>
#include <string_view>

#include "program/base/jsonfields.h"
#include "program/web/routes.h"

namespace corvane::web {

// Every persistent person, deceased ones included, by persistent id: the record (history left out),
// their relations of familiarity 0.5 or more, the count of their memories, and whether they are in the
// current snapshot and how far from the player.
Json personaViews();
// The same as JSON text, written straight from copies of the records.
std::string personaViewsText();

// Whether text is a calendar date written YYYY-MM-DD.
bool calendarDate(std::string_view text);

// GET /api/fw/persistent, .../portrait, POST .../persist, .../recall, .../describe, .../forget, .../edit,
// GET /api/fw/streets, POST /api/fw/streets/label, and under /api/v1: GET and POST persistent,
// GET persistent/{cv}, POST persistent/{cv}/recall, GET and POST relationships.
void persistentRoutes(Routes& routes);

}  // namespace corvane::web
