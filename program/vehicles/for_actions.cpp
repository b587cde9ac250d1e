/*
 * Answers the actions' requests to the vehicles by passing each call on to the free function that
 * does the work. The class holds no state, so whatever lasts between calls lives behind those
 * functions. What little it does itself is fit the arguments and results to the port's types.
 */
#include "program/vehicles/for_actions.h"

#include "program/vehicles/carlooks.h"
#include "program/vehicles/destination.h"
#include "program/vehicles/drive.h"
#include "program/vehicles/rides.h"
#include "program/vehicles/spawn_requests.h"
#include "program/vehicles/travel.h"
#include "program/vehicles/visit.h"

namespace corvane::vehicles {
namespace {

class ForActions final : public actions::VehiclesPort {
 public:
  Result<std::string> startVisitFull(const std::string& target, bool urgent, const std::string& reason,
                                     const std::string& bring, const std::string& mode, const npcs::NPC& npc,
                                     bool hostile) override {
    // The vehicles:: prefix is needed here and in the other methods of the same name: without it
    // the name finds the member itself, and the call would recurse without end.
    return vehicles::startVisitFull(target, urgent, reason, bring, mode, npc, hostile);
  }
  std::string travel(bool run, double x, double y, double z, const npcs::NPC& npc) override {
    return vehicles::travel(run, x, y, z, npc);
  }
  bool failActiveRide(const std::string& key, const std::string& note) override {
    // False when no ride runs under the key. Otherwise the ride is marked failed, and an empty
    // note leaves the ride's earlier note as it was.
    return vehicles::failActiveRide(key, note);
  }
  bool leaveByCar(const npcs::NPC& person) override { return vehicles::leaveByCar(person); }
  actions::OwnCar ownCarNear(const npcs::NPC& person) override { return vehicles::ownCarNear(person); }
  bool inRide(const std::string& id) override { return vehicles::inRide(id); }
  Result<void> driveParkWalk(const npcs::NPC& person, const std::string& place, actions::AfterParking after, double x,
                             double y, double z) override {
    // Only WalkIn turns into walk = true; another AfterParking value gives false. The person comes
    // first in the port but last in the run's function.
    return vehicles::driveParkWalk(place, after == actions::AfterParking::WalkIn, x, y, z, person);
  }
  // The run's copy is dropped and only its presence counts, so this is true while a run is going.
  bool drivingTo(const std::string& id) override { return vehicles::drivingTo(id).has_value(); }
  void adoptSeenCars(const Snapshot& world, std::stop_token stop) override { vehicles::adoptSeenCars(world, stop); }
  void fetchOwnCarAndDrive(double x, double y, double z, const npcs::NPC& person) override {
    vehicles::fetchOwnCarAndDrive(x, y, z, person);
  }
  void noteDestName(const std::string& name, double x, double y) override { vehicles::noteDestName(name, x, y); }
  Result<std::string> spawnAt(const std::string& modelKey, double x, double y, double z, double heading) override {
    return vehicles::spawnAt(SpawnKind::Person, modelKey, Position{x, y, z}, heading);
  }
  bool spawnSurelyNothing(const std::string& error) override { return vehicles::spawnSurelyNothing(error); }
};

}  // namespace

std::shared_ptr<actions::VehiclesPort> forActions() { return std::make_shared<ForActions>(); }

}  // namespace corvane::vehicles
