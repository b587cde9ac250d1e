#include "program/web/modapi/dialogue_turn_routes.h"

#include "program/dialogue/turns.h"
#include "program/speech/utterances.h"
#include "program/web/json_replies.h"
#include "program/web/modapi/mod_api.h"

namespace corvane::web {

void dialogueTurnRoutes(Routes& routes) {
  routes.handle("GET /api/v1/dialogue/turns",
                modRoute([](Request&, Reply& reply) { ok(reply, dialogue::turnsStatus()); }), Runs::Quick);
  // Waits for the synthesis of lines it drops that has already begun, so it runs on a handler thread.
  routes.handle("POST /api/v1/dialogue/purge", modRoute([](Request&, Reply& reply) {
                  dialogue::purgeTurns();
                  speech::interruptSpeech();
                  ok(reply);
                }));
}

}  // namespace corvane::web
