/*
 * Joins the speech to sampling, cloning, voice design, the voice library and the pitch tools
 * through one object without state. The methods forward their arguments, and a few reshape the
 * answer: a reference set is cut down to its key, and a joined recording becomes a pair of WAV
 * data and seconds.
 */
#include "program/voices/for_speech.h"

#include <filesystem>

#include "program/voices/clones.h"
#include "program/voices/game_lines.h"
#include "program/voices/library.h"
#include "program/voices/matching.h"
#include "program/voices/pitch.h"
#include "program/voices/reference.h"
#include "program/voices/sampler.h"
#include "program/voices/voicedesign.h"
#include "program/voices/voices.h"

namespace corvane::voices {
namespace {

// A forwarded call that shares its name with an override needs voices:: in front, since inside the
// class the plain name means the override.
class ForSpeech final : public speech::VoicesPort {
 public:
  bool needsSample(const npcs::NPC& npc) override { return voices::needsSample(npc); }
  // The port returns nothing here, so what requestSample reports is dropped and the speech can't
  // learn it from this call.
  void requestSample(const std::string& pedID, const npcs::NPC& npc) override {
    (void)voices::requestSample(pedID, npc);
  }
  std::string referenceFor(const npcs::NPC& npc) override { return voices::referenceFor(npc).Key; }
  std::string designedVoiceReady(const std::string& engine, const npcs::NPC& npc) override {
    return voices::designedVoiceReady(engine, npc);
  }
  bool designBusy(const std::string& engine, const npcs::NPC& npc) override { return voices::designBusy(engine, npc); }
  std::string waitDesigned(const std::string& engine, std::chrono::milliseconds limit, const npcs::NPC& npc) override {
    return voices::waitDesigned(engine, limit, npc);
  }
  std::string clonedVoiceReady(const std::string& engine, const npcs::NPC& npc) override {
    return voices::clonedVoiceReady(engine, npc);
  }
  std::string interimVoice(const std::string& engine, const npcs::NPC& npc) override {
    return voices::interimVoice(engine, npc);
  }
  bool isLibraryVoice(const std::string& voice) override { return voices::isLibraryVoice(voice); }
  bool voiceRefused(const std::string& error) override { return voices::voiceRefused(error); }
  std::string rescueVoice(const std::string& voice) override { return voices::rescueVoice(voice); }

  Result<std::pair<std::string, double>> referenceWAV(const std::vector<std::string>& files,
                                                      double maxSeconds) override {
    // A failure leaves through TRY, so the pair is built only from a finished recording.
    auto joined = TRY(voices::referenceWAV(files, maxSeconds));
    return std::pair{std::move(joined.WAV), joined.Seconds};
  }

  // A person's own recording ("npc:"), or the game's of a voice hash ("game:").
  std::vector<std::string> referenceFiles(const std::string& key) override {
    // The prefix picks the source and is cut off by its length, 5 for "game:" and 4 for "npc:":
    // "game:12ab" asks for the samples of "12ab". A key with neither prefix gives an empty list.
    if (key.starts_with("game:")) return sampleFiles(key.substr(5));
    if (!key.starts_with("npc:")) return {};
    std::filesystem::path own = voicesFolder() / "npc" / (npcFileKey(key.substr(4)) + ".wav");
    std::error_code ec;
    // The error_code form doesn't throw, so a missing file and a failed look at the disk both give
    // an empty list.
    if (!std::filesystem::is_regular_file(own, ec)) return {};
    return {own.string()};
  }
  std::int64_t ageOf(const npcs::NPC& npc) override { return voices::ageOf(npc); }
  double medianF0(const speech::PCM& audio) override { return voices::medianF0(audio); }
  speech::PCM resample(const speech::PCM& audio, int rate) override { return voices::resample(audio, rate); }

  std::string gameLineFor(const std::string& spoken, const std::string& tone) override {
    return voices::gameLineFor(spoken, tone);
  }
  void expectGameLine(const std::string& id) override { voices::expectGameLine(id); }
};

}  // namespace

std::shared_ptr<speech::VoicesPort> forSpeech() { return std::make_shared<ForSpeech>(); }

}  // namespace corvane::voices
