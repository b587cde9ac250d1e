/*
 * Gives the speech its radio station names and the knocked-out check by forwarding both to the
 * senses' free functions, which hold whatever data they need.
 */
#include "program/senses/for_speech.h"

#include "program/senses/extras.h"
#include "program/senses/player_state.h"

namespace corvane::senses {
namespace {

class ForSpeech final : public speech::SensesPort {
 public:
  std::string stationName(std::int64_t station) override { return radioName(station); }
  bool unconscious(const Ped& ped) override { return senses::unconscious(ped); }
};

}  // namespace

std::shared_ptr<speech::SensesPort> forSpeech() { return std::make_shared<ForSpeech>(); }

}  // namespace corvane::senses
