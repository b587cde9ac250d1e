/*
 * Answers the NPC store from the speech engines and from the voices' own functions, converting
 * types where the port asks for others. It keeps nothing between calls: the Gemini pool, for one,
 * is worked out from the config as it stands at each call.
 */
#include "program/voices/for_npcs.h"

#include "program/config/config.h"
#include "program/speech/engines.h"
#include "program/speech/speaker_state.h"
#include "program/speech/synth.h"
#include "program/voices/reference.h"
#include "program/voices/voices.h"

namespace corvane::voices {
namespace {

// The store sits below the speech as well: what the engines know is passed on from here.
class ForNpcs final : public npcs::VoicePort {
 public:
  bool geminiVoiceOK(const std::string& voice) override { return speech::geminiVoiceOK(voice); }
  std::vector<std::string> geminiPool(bool male) override { return speech::geminiPool(male, *C()); }
  std::vector<std::string> defaultVoicePool(bool male) override { return speech::defaultVoicePool(male); }
  std::string effectiveVoiceKind(const npcs::NPC& npc) override { return effectiveVoice(npc).Kind; }
  std::vector<std::filesystem::path> sampleFiles(const std::string& voiceHash) override {
    std::vector<std::filesystem::path> out;
    // The area's function gives path strings and the port wants filesystem paths, so each string
    // is moved into one; no samples give an empty list.
    for (auto& file : voices::sampleFiles(voiceHash)) out.emplace_back(std::move(file));
    return out;
  }
  npcs::SpeakerState speakerState(std::string_view id) override { return speech::speakerState(id); }
};

}  // namespace

std::shared_ptr<npcs::VoicePort> forNpcs() { return std::make_shared<ForNpcs>(); }

}  // namespace corvane::voices
