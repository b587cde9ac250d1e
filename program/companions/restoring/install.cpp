#include "program/companions/restoring/install.h"

#include <string>

#include "program/companions/restoring/restoring.h"
#include "program/link/messages.h"
#include "program/npcs/npc.h"
#include "program/senses/points.h"

namespace corvane::companions {

void installRestoring() {
  senses::sensesPoints().regroupAfterRespawn.set(
      [](const std::string& reason, double x, double y) { regroupAfterRespawn(reason, x, y); });
  onHello(HelloPart::AfterConnected, "restoreCompanions", [](const HelloMsg&) { restoreCompanions(); }, HelloRun::AsJob);
}

}  // namespace corvane::companions
