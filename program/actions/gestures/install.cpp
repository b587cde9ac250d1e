#include "program/actions/gestures/install.h"

#include "program/actions/gestures/emotefix.h"
#include "program/actions/gestures/looks.h"
#include "program/actions/gestures/outfitchange.h"
#include "program/actions/gestures/paired.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/points.h"
#include "program/link/messages.h"

namespace corvane::actions {

void addGestureActions() {
  addOutfitActions();
  addPairedActions();
}

void installGestures() {
  events::eventPoints().detectors.add(
      events::Detector::NoteScenarios, "noteScenarios",
      [](const Snapshot&, const Snapshot& current, const events::PeopleById&) { noteScenarios(current); });
  onMessage<AnimDictsMsg>("onAnimDicts", [](const AnimDictsMsg& m, const std::string&) { onAnimDicts(m.Have); });
  // The fixes lie in the program folder; they are read with the memories, after the knowledge.
  registerLoader(LoadStep::LoadMemories, "loadEmoteFixes", [] {
    loadEmoteFixes();
    return Result<void>{};
  });
  // And again after a switch of save chain, behind the memories and the knowledge. The file is the
  // program folder's: nothing to save or clear with the chain.
  chainStores().add(ChainStore::Memories, "emoteFixes", {.save = {}, .clear = {}, .load = loadEmoteFixes});
  registerTask("runLooks", [](std::stop_token stop) { runLooks(stop); });
}

}  // namespace corvane::actions
