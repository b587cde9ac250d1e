/*
 * Passes the dialogue engine's questions on to the functions of this area. The object keeps no
 * state, so each call of forDialogue can hand out a fresh one.
 */
#include "program/voices/for_dialogue.h"

#include "program/voices/game_lines.h"
#include "program/voices/game_text.h"
#include "program/voices/harvest.h"

namespace corvane::voices {
namespace {

class ForDialogue final : public dialogue::VoicesPort {
 public:
  // The call is written with voices:: because the plain name would find this override, which hides
  // the area's function.
  Json voiceLines(const npcs::NPC& npc, int n) override {
    Json lines = Json::array();
    for (auto& line : voices::voiceLines(n, npc)) lines.push_back(std::move(line));
    return lines;
  }
  void bridgeLine(const Snapshot& world, const npcs::NPC& npc, const Ped& ped) override {
    voices::bridgeLine(world, npc, ped);
  }
  bool wasGameLine(const std::string& id) override { return voices::wasGameLine(id); }
  void vanillaLine(const dialogue::VanillaPending& line) override { addVanillaPending(line); }
};

}  // namespace

std::shared_ptr<dialogue::VoicesPort> forDialogue() { return std::make_shared<ForDialogue>(); }

}  // namespace corvane::voices
