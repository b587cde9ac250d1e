/*
 * Answers the memory's questions about car kinds, the car the player took and who follows in their
 * own car, each from the vehicles' current state.
 */
#include "program/vehicles/for_memory.h"

#include "program/vehicles/cars.h"
#include "program/vehicles/carsense.h"
#include "program/vehicles/drive.h"

namespace corvane::vehicles {
namespace {

class ForMemory final : public memory::VehiclesPort {
 public:
  std::optional<memory::CarKind> carKindOf(const std::string& modelKey) override {
    auto kind = vehicles::carKindOf(modelKey);
    // A model without a known kind stays empty instead of becoming a pair of blank values.
    if (!kind) return std::nullopt;
    return memory::CarKind{kind->first, kind->second};
  }
  bool playerTookCar() override { return csPlayerTook(); }
  bool carFollowing(std::string_view id) override { return followsInOwnCar(id); }
};

}  // namespace

std::shared_ptr<memory::VehiclesPort> forMemory() { return std::make_shared<ForMemory>(); }

}  // namespace corvane::vehicles
