#include "program/voices/install.h"

#include "program/base/startup.h"
#include "program/memory/points.h"
#include "program/npcs/npchooks.h"
#include "program/npcs/npcstore.h"
#include "program/persona/install.h"
#include "program/persona/points.h"
#include "program/speech/install.h"
#include "program/speech/synth_points.h"
#include "program/templates/catalogue_points.h"
#include "program/voices/clones.h"
#include "program/voices/library.h"
#include "program/voices/matching.h"
#include "program/voices/reference.h"
#include "program/voices/voicedesign.h"
#include "program/voices/voices.h"

namespace corvane::voices {
namespace {

// What synthesis asks while it picks a person's voice for a line.
void installSynthesis() {
  auto& synth = speech::synthPoints();
  synth.referenceFor.set([](const npcs::NPC& npc) { return referenceFor(npc).Key; });
  synth.referenceWAV.set([](const std::vector<std::string>& files,
                            double maxSeconds) -> Result<std::pair<std::string, double>> {
    auto joined = TRY(referenceWAV(files, maxSeconds));
    return std::pair{std::move(joined.WAV), joined.Seconds};
  });
  synth.designedVoiceReady.set(
      [](const std::string& engine, const npcs::NPC& npc) { return designedVoiceReady(engine, npc); });
  synth.designBusy.set([](const std::string& engine, const npcs::NPC& npc) { return designBusy(engine, npc); });
  synth.waitDesigned.set([](const std::string& engine, std::chrono::milliseconds limit, const npcs::NPC& npc) {
    return waitDesigned(engine, limit, npc);
  });
  synth.clonedVoiceReady.set(
      [](const std::string& engine, const npcs::NPC& npc) { return clonedVoiceReady(engine, npc); });
  synth.interimVoice.set([](const std::string& engine, const npcs::NPC& npc) { return interimVoice(engine, npc); });
  synth.isLibraryVoice.set([](const std::string& voice) { return isLibraryVoice(voice); });
  synth.voiceRefused.set([](const std::string& error) { return voiceRefused(error); });
  synth.rescueVoice.set([](const std::string& voice) { return rescueVoice(voice); });
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("voices")) return;
  speech::install(program);
  persona::install(program);

  registerLoader(LoadStep::LoadVoiceClones, "loadVoiceClones", [] {
    loadVoiceClones();
    return Result<void>{};
  });
  registerTask(TaskSlot::RunVoiceSamples, "runVoiceSamples", [](std::stop_token stop) { runVoiceSamples(stop); });
  registerTask(TaskSlot::RunVoicePrep, "runVoicePrep", [](std::stop_token stop) { runVoicePrep(stop); });

  installSynthesis();
  templates::cataloguePoints().effectiveVoice.set([](const npcs::NPC& npc) { return effectiveVoice(npc).Voice; });
  auto& npc = npcs::npcPoints();
  npc.effectiveVoiceKind.set([](const npcs::NPC& n) { return effectiveVoice(n).Kind; });
  npc.sampleFiles.set([](const std::string& hash) {
    std::vector<std::filesystem::path> out;
    for (auto& file : sampleFiles(hash)) out.emplace_back(std::move(file));
    return out;
  });
  // A person's age is the voices' answer everywhere: the manner notes, the memory routes.
  persona::personaPoints().ageOf.set([](const npcs::NPC& n) { return ageOf(n); });
  memory::memoryPoints().ageOf.set([](std::string_view key) -> std::int64_t {
    auto person = npcs::personaOrNPC(key);
    return person ? ageOf(*person) : 0;
  });
}

}  // namespace corvane::voices
