#include "program/speech/install.h"

#include "program/base/startup.h"
#include "program/dialogue/install.h"
#include "program/dialogue/points.h"
#include "program/speech/player.h"
#include "program/speech/points.h"
#include "program/speech/utterances.h"

namespace corvane::speech {

SpeechPoints& speechPoints() { return part<SpeechPoints>(); }

void install(Program& program) {
  if (!program.firstInstall("speech")) return;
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
  points.speakLine.set([](const dialogue::SpokenLine& line) {
    // A line dropped at once (full queue, dead or unconscious speaker) is done before sayToneV returns;
    // a queued one is done only after it has been played or timed.
    auto queued = sayToneV(line.id, line.name, line.text, line.tone, line.npc, line.volume);
    return queued && !queued->dropped && !queued->done->fired();
  });
}

}  // namespace corvane::speech
