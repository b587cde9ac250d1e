#include "program/vehicles/for_companions.h"

#include "program/vehicles/spawn_requests.h"
#include "program/vehicles/travel.h"
#include "program/vehicles/visit.h"

namespace corvane::vehicles {
namespace {

class ForCompanions final : public companions::VehiclesPort {
 public:
  Result<std::string> startVisitFull(const std::string& target, bool urgent, const std::string& reason,
                                     const std::string& bring, const std::string& mode, const npcs::NPC& npc,
                                     bool hostile) override {
    return vehicles::startVisitFull(target, urgent, reason, bring, mode, npc, hostile);
  }
  std::optional<npcs::VisitState> visitOf(const std::string& key) override {
    auto visit = vehicles::visitOf(key);
    if (!visit) return std::nullopt;
    return npcs::VisitState{visit->Target, visit->State, visit->Ent, visit->Started};
  }
  std::string travel(bool run, double x, double y, double z, const npcs::NPC& npc) override {
    return vehicles::travel(run, x, y, z, npc);
  }
  companions::EntityFacts entityInfo(const std::string& id) override {
    const EntAnswer there = vehicles::entityInfo(id);
    const EntInfo& i = there.info;
    return companions::EntityFacts{there.answered, i.Exists, i.X, i.Y, i.Z, i.MK, i.Drv, i.Veh};
  }
  int interiorAt(double x, double y, double z) override { return vehicles::interiorAt(x, y, z); }
};

}  // namespace

std::shared_ptr<companions::VehiclesPort> forCompanions() { return std::make_shared<ForCompanions>(); }

}  // namespace corvane::vehicles
