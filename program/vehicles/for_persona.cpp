#include "program/vehicles/for_persona.h"

#include "program/vehicles/cars.h"

namespace corvane::vehicles {
namespace {

class ForPersona final : public persona::VehiclesPort {
 public:
  // Under the store lock: assignCar reads only the record and the game's tables.
  void assignCar(npcs::NPC& npc) override { setCar(npc, vehicles::assignCar(npc)); }
  std::string carText(const npcs::NPC& npc) override { return vehicles::carText(carOf(npc)); }
};

}  // namespace

std::shared_ptr<persona::VehiclesPort> forPersona() { return std::make_shared<ForPersona>(); }

}  // namespace corvane::vehicles
