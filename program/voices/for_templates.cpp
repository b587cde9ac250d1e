/*
 * Gives the template catalogue the Voice part of a person's effective voice and drops the rest of
 * that answer.
 */
#include "program/voices/for_templates.h"

#include "program/voices/voices.h"

namespace corvane::voices {
namespace {

class ForTemplates final : public templates::VoicesPort {
 public:
  std::string effectiveVoice(const npcs::NPC& npc) override { return voices::effectiveVoice(npc).Voice; }
};

}  // namespace

std::shared_ptr<templates::VoicesPort> forTemplates() { return std::make_shared<ForTemplates>(); }

}  // namespace corvane::voices
