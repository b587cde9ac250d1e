/*
 * Passes a line from the speech side, loudness included, to the free playerSays and returns its
 * outcome.
 */
#include "program/dialogue/for_speech.h"

#include "program/dialogue/player_lines.h"

namespace corvane::dialogue {
namespace {

class ForSpeech final : public speech::DialoguePort {
 public:
  Result<void> playerSays(const std::string& target, const std::string& text, const std::string& source,
                          const std::vector<double>& loudness) override {
    // Without the prefix the name would mean this method, which would call itself.
    return dialogue::playerSays(target, text, source, loudness);
  }
};

}  // namespace

std::shared_ptr<speech::DialoguePort> forSpeech() { return std::make_shared<ForSpeech>(); }

}  // namespace corvane::dialogue
