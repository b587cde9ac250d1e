#include "program/dialogue/install.h"

#include "program/ai/install.h"
#include "program/gamedata/install.h"
#include "program/base/startup.h"
#include "program/dialogue/points.h"
#include "program/dialogue/speaker_state.h"
#include "program/dialogue/turns.h"
#include "program/events/points.h"
#include "program/link/game_state.h"
#include "program/link/install.h"
#include "program/npcs/install.h"

namespace corvane::dialogue {

DialoguePoints& dialoguePoints() { return part<DialoguePoints>(); }

void install(Program& program) {
  if (!program.firstInstall("dialogue")) return;
  link::install(program);
  ai::install(program);
  gamedata::install(program);
  npcs::install(program);
  registerTask(TaskSlot::RunTurns, "runTurns", [](std::stop_token stop) { runTurns(stop); });
  gameStatePoints().playerTurns.set([] { return playerTurnsRunning(); });
  npcs::npcPoints().speakerState.set([](std::string_view id) { return speakerState(id); });
  // A trigger's "npc_dialogue" response: an urgent turn keyed by the trigger, in which the speaker answers
  // the player with the trigger's text.
  events::eventPoints().speakTrigger.set([](const std::string& speaker, const std::string& key, const std::string& text) {
    requestSpeak(2, key, text, 0, [speaker, text](const std::shared_ptr<SpeechTurn>& turn) {
      dialoguePoints().npcRespond(speaker, "player", text, 0, turn);
    });
    return true;
  });
  // The groan pass is the snapshot differ's step for people who are down; it runs beside event detection.
  program.keep(snapshotPoints().observers.connect(
      [](const SnapshotPtr&, const SnapshotPtr& current) { groanTick(current); }, SnapshotObserver::DetectEvents));
}

}  // namespace corvane::dialogue
