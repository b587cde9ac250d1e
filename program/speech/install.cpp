#include "program/speech/install.h"

#include "program/base/startup.h"
#include "program/config/config.h"
#include "program/dialogue/install.h"
#include "program/dialogue/points.h"
#include "program/events/points.h"
#include "program/npcs/npchooks.h"
#include "program/speech/engines.h"
#include "program/speech/player.h"
#include "program/speech/points.h"
#include "program/speech/synth.h"
#include "program/speech/utterances.h"
#include "program/speech/synth_points.h"

namespace corvane::speech {

SpeechPoints& speechPoints() { return part<SpeechPoints>(); }

namespace {

// The synthesis dispatch fills the utterance queue's synthesis point and the NPC store's voice pools.
void installSynthesis() {
  auto& speech = speechPoints();
  speech.synthesizeNPC.set([](const std::string& text, const std::string& voice, const std::string& tone,
                              const npcs::NPC& npc) { return synthesizeNPC(npc, text, voice, tone); });
  speech.synthesizeTone.set([](const std::string& text, const std::string& voice, const std::string& tone) {
    return synthesizeTone(text, voice, tone);
  });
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
  dialogue::install(program);
  registerTask(TaskSlot::RunSpeech, "runSpeech", [](std::stop_token stop) {
    logAudioOutput();
    runSpeech(stop);
  });
  auto& points = dialogue::dialoguePoints();
  points.utterancesWaiting.set([] { return speechWaiting(); });
  points.queueGroan.set([](const dialogue::GroanLine& groan) {
    auto line = std::make_shared<utterance>();
    line->id = groan.id;
    line->name = groan.name;
    line->text = groan.text;
    line->voice = groan.voice;
    line->npc = groan.npc;
    line->groan = true;
    line->vol = "self";
    enqueue(line);
  });
  installSynthesis();
  // A trigger response may cut off whatever is still waiting to be spoken.
  events::eventPoints().interruptSpeech.set([] { interruptSpeech(); });
  points.speakLine.set([](const dialogue::SpokenLine& line) {
    // A line dropped at once (full queue, dead or unconscious speaker) is done before sayToneV returns;
    // a queued one is done only after it has been played or timed.
    auto queued = sayToneV(line.id, line.name, line.text, line.tone, line.npc, line.volume);
    return queued && !queued->dropped && !queued->done->fired();
  });
}

}  // namespace corvane::speech
