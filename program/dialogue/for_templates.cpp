/*
 * Lets the templates read the dialogue's descriptions of people and world by forwarding each
 * question to the free function of the same name. Two answers need more than that: one has to copy
 * the caller's snapshot, the other has to fetch the current world itself.
 */
#include "program/dialogue/for_templates.h"

#include "program/dialogue/context_text.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/listeners.h"
#include "program/dialogue/phone_guard.h"

namespace corvane::dialogue {
namespace {

class ForTemplates final : public templates::DialoguePort {
 public:
  bool atWorkNow(const Snapshot& world, const Ped& ped) override {
    // The free function wants a shared snapshot and the port only has a reference, so the world is
    // copied for each call.
    return dialogue::atWorkNow(std::make_shared<const Snapshot>(world), ped);
  }
  std::string pedState(const Ped& ped) override { return dialogue::pedState(ped); }
  std::string clockText(const Snapshot& world) override { return dialogue::clockText(world); }
  std::string temperatureText(const Snapshot& world, const std::string& weather) override {
    return dialogue::temperatureText(world, weather);
  }
  std::string playerText() override {
    SnapshotPtr world = currentWorld();
    // With no current world the text is empty.
    return world ? dialogue::playerText(*world) : std::string();
  }
  std::string worldContext(const Snapshot* world) override { return dialogue::worldContext(world); }
  std::string nearbyText(const Snapshot& world, std::string_view speaker, int max) override {
    return dialogue::nearbyText(world, speaker, max);
  }
  std::string heardBy(std::string_view id, int max) override { return dialogue::heardBy(id, max); }
  bool playerAskedForNumber(const npcs::NPC& npc) override { return dialogue::playerAskedForNumber(npc); }
};

}  // namespace

std::shared_ptr<templates::DialoguePort> forTemplates() { return std::make_shared<ForTemplates>(); }

}  // namespace corvane::dialogue
