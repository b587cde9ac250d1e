#pragma once
// The read-only routes with which the dashboard watches the running system: the state summary, the
// feed, the log, the recorded model calls, the event ring, the dialogue log, meet-ups, the game scripts
// seen and the in-game UI reports (with the one change among them: a script's label).
#include <string_view>

#include "program/ai/calllog.h"
#include "program/base/jsonfields.h"
#include "program/web/routes.h"

namespace corvane::web {

// The state map that the dashboard polls. Makes sure that every human of the snapshot has a record.
Json stateView();

// Every human of the current snapshot as the dashboard shows them (the snapshot's keys and the record's
// summary), nearest first; an empty list without a snapshot. Takes the NPC store's lock once per person.
Json nearbyView();

// The label of a configured speech engine ("Off (subtitles only)" for any unknown one).
std::string_view ttsLabel(std::string_view engine);

// One recorded call as the call list shows it.
Json callListRow(const ai::AICall& call);

// The dashboard's watch routes, and the call routes of the call statistics.
void dashboardStateRoutes(Routes& routes);
void dashboardCallRoutes(Routes& routes);

}  // namespace corvane::web
