/*
 * Passes the AI client's speaker check on to the store's guardSpeaker.
 */
#include "program/npcs/for_ai.h"

#include "program/npcs/namesknown.h"

namespace corvane::npcs {
namespace {

class ForAi final : public ai::NpcsPort {
 public:
  Result<std::vector<ai::Msg>> guardSpeaker(std::string_view who, const std::vector<ai::Msg>& messages) override {
    // The npcs:: qualifier is needed: a bare name would find this method and recurse.
    return npcs::guardSpeaker(who, messages);
  }
};

}  // namespace

std::shared_ptr<ai::NpcsPort> forAi() { return std::make_shared<ForAi>(); }

}  // namespace corvane::npcs
