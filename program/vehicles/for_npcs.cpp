/*
 * Passes drive nags from the NPC store on to be counted, and hands it a person's assigned car as
 * JSON, so the store needs no car type.
 */
#include "program/vehicles/for_npcs.h"

#include "program/vehicles/cars.h"
#include "program/vehicles/carview.h"

namespace corvane::vehicles {
namespace {

class ForNpcs final : public npcs::VehiclesPort {
 public:
  void countDriveNag(const std::string& id, const std::string& text) override { vehicles::countDriveNag(id, text); }
  Json assignCar(const npcs::NPC& npc) override { return toJson(vehicles::assignCar(npc)); }
};

}  // namespace

std::shared_ptr<npcs::VehiclesPort> forNpcs() { return std::make_shared<ForNpcs>(); }

}  // namespace corvane::vehicles
