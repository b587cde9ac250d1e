#include "program/voices/install.h"

#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/dialogue/install.h"
#include "program/dialogue/points.h"
#include "program/link/messages.h"
#include "program/speech/loopback.h"
#include "program/config/config.h"
#include "program/npcs/npcstore.h"
#include "program/persona/install.h"
#include "program/speech/install.h"
#include "program/voices/account_import.h"
#include "program/voices/bulk.h"
#include "program/voices/bulk_delete.h"
#include "program/voices/catalogue.h"
#include "program/voices/clones.h"
#include "program/voices/for_dialogue.h"
#include "program/voices/for_memory.h"
#include "program/voices/for_npcs.h"
#include "program/voices/for_persona.h"
#include "program/voices/for_speech.h"
#include "program/voices/for_templates.h"
#include "program/voices/for_web.h"
#include "program/voices/game_lines.h"
#include "program/voices/game_text.h"
#include "program/voices/harvest.h"
#include "program/voices/sampler.h"
#include "program/voices/sample_table.h"
#include "program/voices/library.h"
#include "program/voices/matching.h"
#include "program/voices/reference.h"
#include "program/voices/voicedesign.h"
#include "program/voices/voices.h"
#include "program/web/install.h"
#include "program/web/server.h"

namespace corvane::voices {
namespace {

// The game's own voices: its lines in place of synthesis, their words, the harvest of their audio, the
// sampler and the cloners.
void installGameVoices() {
  portOf<dialogue::VoicesPort>().set(forDialogue());

  // After the dialogue's own handler of the game's speech, which is installed first.
  onMessage<VSpeechMsg>("harvestStart", [](const VSpeechMsg& m, const std::string&) { harvestStart(m.ID, m.Player); });
  onMessage<VSpeechEndMsg>("harvestEnd", [](const VSpeechEndMsg& m, const std::string&) { harvestEnd(m.ID); });
  // A new game process: the capture follows the harvester's next check, for the new process.
  onHello(
      HelloPart::BeforeConnected, "stopLoopbackCapture",
      [](const HelloMsg&) {
        if (speech::loopbackRunning()) speech::loopbackStop();
      },
      HelloRun::WhenPidChanged);
  registerTask("runHarvester", [](std::stop_token stop) { runHarvester(stop); });
  registerTask("runVoiceSampler", [](std::stop_token stop) { runVoiceSampler(stop); });
  web::registerRoutes("bulkClone", registerBulkClone);
  registerTask("runAutoClone", [](std::stop_token stop) { runAutoClone(stop); });
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("voices")) return;
  speech::install(program);
  persona::install(program);
  web::install(program);
  dialogue::install(program);

  registerLoader(LoadStep::LoadVoiceClones, "loadVoiceClones", [] {
    loadVoiceClones();
    return Result<void>{};
  });
  registerTask("runVoiceSamples", [](std::stop_token stop) { runVoiceSamples(stop); });
  registerTask("runVoicePrep", [](std::stop_token stop) { runVoicePrep(stop); });

  // The speech asks the voices for a line's voice and for the game's own lines in place of synthesis.
  portOf<speech::VoicesPort>().set(forSpeech());
  installGameVoices();
  // The voices on the user's accounts: their list, import and deletion, the AI catalogue, bulk deletion.
  web::registerRoutes("voiceAccountAPI", voiceAccountAPI);
  web::registerRoutes("voiceCatalogAPI", voiceCatalogAPI);
  web::registerRoutes("webVoiceDelete", bulkDeleteRoutes);
  // The dashboard's voice library and recording routes, its state map and its person inspector.
  portOf<web::VoicesPort>().set(forWeb());
  portOf<templates::VoicesPort>().set(forTemplates());
  // The NPC store asks the voices, and through them the speech engines, for its voice picks and who can speak.
  portOf<npcs::VoicePort>().set(forNpcs());
  // A person's age is the voices' answer everywhere: the manner notes, the memory routes.
  portOf<persona::VoicesPort>().set(forPersona());
  portOf<memory::VoicesPort>().set(forMemory());
}

}  // namespace corvane::voices
