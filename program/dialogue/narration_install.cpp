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
#include "program/dialogue/narration_points.h"
#include "program/dialogue/points.h"
#include "program/dialogue/turns.h"
#include "program/events/points.h"

namespace corvane::dialogue {

NarrationPoints& narrationPoints() { return part<NarrationPoints>(); }

void installNarration(Program& program) {
  (void)narrationPoints();
  registerTask("runGameMaster", [](std::stop_token stop) { runGameMaster(stop); });
  registerTask("runGMReactions", [](std::stop_token stop) { runGMReactions(stop); });
  registerTask("runGMFollowers", [](std::stop_token stop) { runGMFollowers(stop); });
  registerTask("runAmbient", [](std::stop_token stop) { runAmbient(stop); });
  registerTask("runWeatherReactions",
               [](std::stop_token stop) { runWeatherReactions(stop); });
  program.keep(snapshotPoints().observers.connect(
      [](const SnapshotPtr&, const SnapshotPtr& current) { awOnSnapshot(current); }, SnapshotObserver::AmbientWatch));

  auto& points = dialoguePoints();
  points.directNarration.set(
      [](const std::string& content, const std::string& originator, const std::string& target, int priority) {
        directNarrationP(content, originator, target, priority, "");
      });
  points.slashCommands.add("carCommand", [](const std::string& text) { return carCommand(text); });
  // What happened near the speaker in the last two minutes.
  points.replyVars.add(Fill::Dialogue, "happenings", [](const ReplyAsk& ask, Json& v) {
    Json lines = Json::array();
    for (auto& line : happeningsFor(ask.speaker, std::chrono::minutes(2))) lines.push_back(std::move(line));
    v["Happenings"] = std::move(lines);
  });

  auto& events = events::eventPoints();
  events.directNarration.set([](const std::string& content, const std::string& originator, const std::string& target,
                                int priority, const std::string& key) {
    directNarrationP(content, originator, target, priority, key);
    return true;
  });
  events.narrate.set([](const events::Event& event) { narrate(event); });
  // The witness reacts when the reaction's turn comes, with the event as it was.
  events.witnessReaction.set([](const events::Event& event) {
    requestSpeak(kReaction, "", event.Text, 0, [event](const std::shared_ptr<SpeechTurn>&) { witnessReact(event); });
  });
}

}  // namespace corvane::dialogue
