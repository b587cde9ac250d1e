/*
 * Answers the senses about the player's car, the red light, hostility, interiors and witnesses.
 * Most calls pass straight through; the hostile visit is judged here from the visit's record, and
 * leaving the player's car gets the program's stop token.
 */
#include "program/vehicles/for_senses.h"

#include "program/base/program.h"
#include "program/vehicles/carsense.h"
#include "program/vehicles/carview.h"
#include "program/vehicles/spawn_requests.h"
#include "program/vehicles/visit.h"
#include "program/vehicles/worldevents.h"

namespace corvane::vehicles {
namespace {

class ForSenses final : public senses::VehiclesPort {
 public:
  void notePlayerCar(const Snapshot& current) override { vehicles::notePlayerCar(current); }
  bool claimRedLight() override { return vehicles::claimRedLight(); }
  // The senses start it on a task of its own; it ends with the program.
  void afterLeftPlayersCar(const std::string& id) override {
    // Without this token the task would not learn that the program is ending.
    vehicles::afterLeftPlayersCar(id, Program::current().stopToken());
  }
  bool hostileToPlayer(const npcs::NPC& npc) override { return vehicles::hostileToPlayer(npc); }
  bool hostileVisit(const std::string& key) override {
    auto visit = visitOf(key);
    // A hostile visit to somebody else does not count, nor does a failed one; any other state
    // does.
    return visit && visit->Hostile && visit->Target == "player" && visit->State != "failed";
  }
  int interiorAt(double x, double y, double z) override { return vehicles::interiorAt(x, y, z); }
  void witnessesReact(const std::string& id, const std::string& text, double x, double y, double z) override {
    vehicles::witnessesReact(id, text, x, y, z);
  }
};

}  // namespace

std::shared_ptr<senses::VehiclesPort> forSenses() { return std::make_shared<ForSenses>(); }

}  // namespace corvane::vehicles
