// The dialogue engine's talk of its own: narration, ambient talk, awareness and the Game Master, wired
// into the program from the dialogue's install step.
#include "program/dialogue/narration_install.h"

#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/dialogue/action_choice.h"
#include "program/dialogue/ambient.h"
#include "program/dialogue/awareness.h"
#include "program/dialogue/gamemaster.h"
#include "program/dialogue/gm_chatter.h"
#include "program/dialogue/narration.h"
#include "program/dialogue/points.h"
#include "program/dialogue/turns.h"

namespace corvane::dialogue {

void installNarration(Program& program) {
  registerTask("runGameMaster", [](std::stop_token stop) { runGameMaster(stop); });
  registerTask("runGMReactions", [](std::stop_token stop) { runGMReactions(stop); });
  registerTask("runGMFollowers", [](std::stop_token stop) { runGMFollowers(stop); });
  registerTask("runAmbient", [](std::stop_token stop) { runAmbient(stop); });
  registerTask("runWeatherReactions", [](std::stop_token stop) { runWeatherReactions(stop); });
  program.keep(snapshotPoints().observers.connect(
      [](const SnapshotPtr&, const SnapshotPtr& current) { awOnSnapshot(current); }, SnapshotObserver::AmbientWatch));

  auto& points = dialoguePoints();
  points.slashCommands.add("carCommand", [](const std::string& text) { return carCommand(text); });
  // What happened near the speaker in the last two minutes.
  points.replyVars.add(Fill::Dialogue, "happenings", [](const ReplyAsk& ask, Json& v) {
    Json lines = Json::array();
    for (auto& line : happeningsFor(ask.speaker, std::chrono::minutes(2))) lines.push_back(std::move(line));
    v["Happenings"] = std::move(lines);
  });
}

}  // namespace corvane::dialogue
