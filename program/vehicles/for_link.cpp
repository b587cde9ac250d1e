/*
 * Passes the game link's snapshots to the road trail and starts the VeviVari load for it.
 */
#include "program/vehicles/for_link.h"

#include <stop_token>

#include "program/base/background.h"
#include "program/vehicles/roadtrail.h"
#include "program/vehicles/spawn_requests.h"

namespace corvane::vehicles {
namespace {

class ForLink final : public link::VehiclesPort {
 public:
  void roadTrail(const Snapshot& world) override { noteRoadTrail(world); }
  void startVeviVariLoad() override {
    // The load runs as a background job, so the link does not wait for it to finish.
    runInBackground("maybeLoadVeviVari", [](std::stop_token) { maybeLoadVeviVari(); });
  }
};

}  // namespace

std::shared_ptr<link::VehiclesPort> forLink() { return std::make_shared<ForLink>(); }

}  // namespace corvane::vehicles
