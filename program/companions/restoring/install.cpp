/*
 * Hooks restoreCompanions into the after-connected part of the hello, run as a job because it can
 * wait for minutes.
 */
#include "program/companions/restoring/install.h"

#include <string>

#include "program/companions/restoring/restoring.h"
#include "program/link/messages.h"
#include "program/npcs/npc.h"

namespace corvane::companions {

void installRestoring() {
  onHello(
      HelloPart::AfterConnected, "restoreCompanions", [](const HelloMsg&) { restoreCompanions(); }, HelloRun::AsJob);
}

}  // namespace corvane::companions
