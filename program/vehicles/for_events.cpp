/*
 * Answers the event bus about the last destination, about people getting in and out of the
 * driver's seat, and about whether the driver was nagged. It keeps nothing itself: the calls go
 * straight to the vehicles' functions, and only the destination is converted.
 */
#include "program/vehicles/for_events.h"

#include "program/vehicles/carsense.h"
#include "program/vehicles/carview.h"
#include "program/vehicles/destination.h"

namespace corvane::vehicles {
namespace {

class ForEvents final : public events::VehiclesPort {
 public:
  std::optional<events::Destination> lastDest() override {
    auto dest = vehicles::lastDest();
    if (!dest) return std::nullopt;
    // Z comes last, after Set, and the braces fill by position: moving it next to Y would put the
    // height where the set value belongs.
    return events::Destination{dest->Name, dest->X, dest->Y, dest->Set, dest->Z};
  }
  std::string csEnteredDriver(const std::string& who, const std::string& modelKey, double x, double y) override {
    return vehicles::csEnteredDriver(who, modelKey, x, y);
  }
  void csNoteExit(const std::string& who, const std::string& modelKey, bool taken, double x, double y) override {
    vehicles::csNoteExit(who, modelKey, taken, x, y);
  }
  bool csLeftDriver(const std::string& who) override { return vehicles::csLeftDriver(who); }
  bool driveNagged() override { return vehicles::driveNagged(); }
  bool redLightNagged() override { return vehicles::redLightNagged(); }
};

}  // namespace

std::shared_ptr<events::VehiclesPort> forEvents() { return std::make_shared<ForEvents>(); }

}  // namespace corvane::vehicles
