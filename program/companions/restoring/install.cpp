#include "program/companions/restoring/install.h"

#include <string>

#include "program/companions/restoring/restoring.h"
#include "program/dialogue/narration_points.h"
#include "program/link/messages.h"
#include "program/npcs/npc.h"

namespace corvane::companions {

void installRestoring() {
  dialogue::narrationPoints().justPlacedNear.set([](const std::string& id) { return justPlacedNear(id); });
  onHello(HelloPart::AfterConnected, "restoreCompanions", [](const HelloMsg&) { restoreCompanions(); }, HelloRun::AsJob);
}

}  // namespace corvane::companions
