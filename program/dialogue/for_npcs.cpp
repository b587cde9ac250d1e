/*
 * Gives the NPC store the dialogue's earshot list, passing arguments and result through.
 */
#include "program/dialogue/for_npcs.h"

#include "program/dialogue/player_lines.h"

namespace corvane::dialogue {
namespace {

class ForNpcs final : public npcs::DialoguePort {
 public:
  std::vector<Ped> earshot(const Snapshot& world, int n, std::string_view speaker) override {
    // The prefix is needed: a bare earshot would find this method again.
    return dialogue::earshot(world, n, speaker);
  }
};

}  // namespace

std::shared_ptr<npcs::DialoguePort> forNpcs() { return std::make_shared<ForNpcs>(); }

}  // namespace corvane::dialogue
