/*
 * Answers the template catalogue's questions about people, places and weather from the senses'
 * free functions, adding a decision of its own just for the hidden player.
 */
#include "program/senses/for_templates.h"

#include "program/senses/extras.h"
#include "program/senses/places.h"
#include "program/senses/player_state.h"
#include "program/senses/stealth.h"
#include "program/senses/weather.h"

namespace corvane::senses {
namespace {

class ForTemplates final : public templates::SensesPort {
 public:
  bool againstPlayerNow(const Ped& ped, const npcs::NPC& npc) override { return senses::againstPlayerNow(ped, npc); }
  std::string weaponText(std::int64_t hash) override { return senses::weaponText(hash); }
  templates::LocInfo locationOf(std::string_view id) override { return senses::locationOf(id); }
  templates::WeatherNow weatherNow(const Snapshot& world) override { return senses::weatherNow(&world); }
  // Awareness is asked first: for someone aware of the player the result is nullopt, and
  // hiddenPlayerInfo is reached just for those who are not.
  std::optional<templates::Value> hiddenPlayerFor(std::string_view id) override {
    if (awareOfPlayer(id)) return std::nullopt;
    return hiddenPlayerInfo(id);
  }
};

}  // namespace

std::shared_ptr<templates::SensesPort> forTemplates() { return std::make_shared<ForTemplates>(); }

}  // namespace corvane::senses
