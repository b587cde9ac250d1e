/*
 * Answers the event bus from the senses' free functions; the object holds no state, so what must
 * last between two calls is kept behind them.
 */
#include "program/senses/for_events.h"

#include "program/senses/activities.h"
#include "program/senses/deaths.h"
#include "program/senses/extras.h"
#include "program/senses/player_state.h"
#include "program/senses/stealth.h"
#include "program/senses/weather.h"

namespace corvane::senses {
namespace {

class ForEvents final : public events::SensesPort {
 public:
  std::string hidePlayerName(const std::string& text, const std::string& actor) override {
    return senses::hidePlayerName(text, actor);
  }
  std::string weaponText(std::int64_t hash) override { return senses::weaponText(hash); }
  // Reads the weather's text out of the current snapshot and lets weatherChangeSettled decide from
  // that text alone whether there is a change to report; nullopt means none.
  std::optional<events::WeatherChange> weatherChange(const Snapshot& current) override {
    return weatherChangeSettled(weatherNow(&current).Text);
  }
  void gunPointedAt(const std::string& who, const Ped& target) override { senses::gunPointedAt(who, target); }
  void onPedDied(const std::string& id, bool byPlayer, double x, double y, double z) override {
    senses::onPedDied(id, byPlayer, x, y, z);
  }
  void companionsSeeDeath(const std::string& id) override { senses::companionsSeeDeath(id); }
  bool scriptActivity(const std::string& label) override { return senses::scriptActivity(label); }
};

}  // namespace

std::shared_ptr<events::SensesPort> forEvents() { return std::make_shared<ForEvents>(); }

}  // namespace corvane::senses
