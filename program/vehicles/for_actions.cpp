#include "program/vehicles/for_actions.h"

#include "program/vehicles/travel.h"
#include "program/vehicles/visit.h"

namespace corvane::vehicles {
namespace {

class ForActions final : public actions::VehiclesPort {
 public:
  Result<std::string> startVisitFull(const std::string& target, bool urgent, const std::string& reason,
                                     const std::string& bring, const std::string& mode, const npcs::NPC& npc,
                                     bool hostile) override {
    return vehicles::startVisitFull(target, urgent, reason, bring, mode, npc, hostile);
  }
  std::string travel(bool run, double x, double y, double z, const npcs::NPC& npc) override {
    return vehicles::travel(run, x, y, z, npc);
  }
};

}  // namespace

std::shared_ptr<actions::VehiclesPort> forActions() { return std::make_shared<ForActions>(); }

}  // namespace corvane::vehicles
