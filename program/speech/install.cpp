#include "program/speech/install.h"

#include "program/ai/install.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/events/install.h"
#include "program/events/points.h"
#include "program/link/install.h"
#include "program/link/snapshot.h"
#include "program/npcs/install.h"
#include "program/speech/for_events.h"
#include "program/speech/local/install.h"
#include "program/speech/player.h"
#include "program/speech/dialogue_port.h"
#include "program/speech/senses_port.h"
#include "program/speech/speaker_state.h"
#include "program/speech/ui_port.h"
#include "program/speech/utterances.h"
#include "program/speech/voices_port.h"

namespace corvane::speech {

void install(Program& program) {
  if (!program.firstInstall("speech")) return;
  // The area's ports, made now so that the program lists them before anything calls them.
  (void)portOf<UiPort>();
  (void)portOf<SensesPort>();
  (void)portOf<DialoguePort>();
  (void)portOf<VoicesPort>();
  link::install(program);
  ai::install(program);
  npcs::install(program);
  events::install(program);
  registerTask("runSpeech", [](std::stop_token stop) {
    logAudioOutput();
    runSpeech(stop);
  });
  installLocal();
  // A trigger response may cut off whatever is still waiting to be spoken.
  portOf<events::SpeechPort>().set(forEvents());
  // The groan pass is the snapshot detectors' step for people who are down, in its place among them.
  events::eventPoints().detectors.add(
      events::Detector::GroanTick, "groanTick",
      [](const Snapshot&, const Snapshot& current, const events::PeopleById&) { groanTick(current); });
}

}  // namespace corvane::speech
