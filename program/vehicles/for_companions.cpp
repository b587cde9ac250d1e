/*
 * Answers the companions' requests about visits, travel, cars, spawns and map points. The work is
 * done by the vehicles' free functions; this stateless class copies their results into the
 * companions' own types, so that the companions need not know the vehicles' structs. A result that
 * is absent or an error stays so on the way through.
 */
#include "program/vehicles/for_companions.h"

#include "program/vehicles/carown.h"
#include "program/vehicles/cars.h"
#include "program/vehicles/ridetexts.h"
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
    // Filled by position, so the order must match the fields of npcs::VisitState.
    return npcs::VisitState{visit->Target, visit->State, visit->Ent, visit->Started};
  }
  std::string travel(bool run, double x, double y, double z, const npcs::NPC& npc) override {
    return vehicles::travel(run, x, y, z, npc);
  }
  companions::EntityFacts entityInfo(const std::string& id) override {
    const EntAnswer there = vehicles::entityInfo(id);
    const EntInfo& i = there.info;
    // The answered flag goes along with the facts so that the caller can tell two cases apart:
    // answered with Exists false means the entity is gone, while not answered says nothing about
    // it.
    return companions::EntityFacts{there.answered, i.Exists, i.X, i.Y, i.Z, i.MK, i.Drv, i.Veh};
  }
  int interiorAt(double x, double y, double z) override { return vehicles::interiorAt(x, y, z); }

  actions::OwnCar ownCarNearAt(const Snapshot& world, const npcs::NPC& npc, const Ped& ped) override {
    return vehicles::ownCarNearAt(world, npc, ped);
  }
  Result<companions::CarArrival> spawnInCarMin(const Snapshot& world, double minimum, const npcs::NPC& npc) override {
    // TRY returns early with the error when the spawn fails, so the arrival below is built only
    // from a car that came.
    const InCar car = TRY(vehicles::spawnInCarMin(world, false, minimum, npc));
    return companions::CarArrival{car.ped, car.manner};
  }
  std::optional<companions::RoadSpot> roadSpot(double x, double y, double z) override {
    auto node = roadNode(x, y, z);
    // Without a road node the answer is empty rather than a spot at 0, 0, 0, which would read as a
    // real place.
    if (!node) return std::nullopt;
    return companions::RoadSpot{node->X, node->Y, node->Z, node->H};
  }
  Position spawnBehind(const Snapshot& world, double d) override { return vehicles::spawnBehind(world, d); }

  companions::Waypoint waypointNow() override {
    const Waypoint wp = vehicles::waypointNow();
    // Both areas have a type named Waypoint, hence the qualified name. The coordinates are passed
    // on even when active is false, so check active first.
    return companions::Waypoint{wp.active, wp.x, wp.y, wp.z};
  }
  std::string ownCarModel(const npcs::NPC& npc) override { return carMK(carOf(npc)); }

  std::optional<VehInfo> carByRef(const std::string& key, const std::string& ref) override {
    return vehicles::carByRef(key, ref);
  }
  std::string vehicleName(const std::string& modelKey) override { return vehicles::vehicleName(modelKey); }
};

}  // namespace

std::shared_ptr<companions::VehiclesPort> forCompanions() { return std::make_shared<ForCompanions>(); }

}  // namespace corvane::vehicles
