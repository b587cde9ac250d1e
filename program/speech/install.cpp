#include "program/speech/install.h"

#include "program/ai/install.h"
#include "program/base/startup.h"
#include "program/config/config.h"
#include "program/events/install.h"
#include "program/events/points.h"
#include "program/link/install.h"
#include "program/link/snapshot.h"
#include "program/npcs/install.h"
#include "program/npcs/npc_points.h"
#include "program/speech/engines.h"
#include "program/speech/local/install.h"
#include "program/speech/player.h"
#include "program/speech/points.h"
#include "program/speech/speaker_state.h"
#include "program/speech/synth.h"
#include "program/speech/synth_points.h"
#include "program/speech/utterances.h"

namespace corvane::speech {

SpeechPoints& speechPoints() { return part<SpeechPoints>(); }

namespace {

// The synthesis dispatch fills the NPC store's voice pools.
void installSynthesis() {
  auto& npc = npcs::npcPoints();
  npc.geminiVoiceOK.set([](const std::string& voice) { return geminiVoiceOK(voice); });
  npc.geminiPool.set([](bool male) { return geminiPool(male, *C()); });
  npc.defaultVoicePool.set([](bool male) { return defaultVoicePool(male); });
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("speech")) return;
  // The area's points, made now so that the program lists them before anything calls them.
  (void)synthPoints();
  (void)speechPoints();
  link::install(program);
  ai::install(program);
  npcs::install(program);
  events::install(program);
  registerTask("runSpeech", [](std::stop_token stop) {
    logAudioOutput();
    runSpeech(stop);
  });
  installSynthesis();
  installLocal();
  npcs::npcPoints().speakerState.set([](std::string_view id) { return speakerState(id); });
  // A trigger response may cut off whatever is still waiting to be spoken.
  events::eventPoints().interruptSpeech.set([] { interruptSpeech(); });
  // The groan pass is the snapshot detectors' step for people who are down, in its place among them.
  events::eventPoints().detectors.add(
      events::Detector::GroanTick, "groanTick",
      [](const Snapshot&, const Snapshot& current, const events::PeopleById&) { groanTick(current); });
}

}  // namespace corvane::speech
