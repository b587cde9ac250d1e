/*
 * Passes the senses' calls on to the companions' functions, looking up the person's record or the
 * current world where the port's caller supplies only an id or a thing.
 */
#include "program/companions/for_senses.h"

#include "program/companions/detours.h"
#include "program/companions/packages.h"
#include "program/companions/restoring/restoring.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"

namespace corvane::companions {
namespace {

class ForSenses final : public senses::CompanionsPort {
 public:
  void regroupAfterRespawn(const std::string& reason, double x, double y) override {
    companions::regroupAfterRespawn(reason, x, y);
  }
  void releaseForAction(const std::string& id, Duration length) override { companions::releaseForAction(id, length); }
  // The port gives only an id, so the person's record is read from the store at the moment of the
  // call.
  void startDetour(const std::string& id, const std::string& name, Duration length) override {
    // A refused detour is ended again and logged by the home of jobs; the errand itself goes on.
    (void)companions::startDetour(length, name, npcs::npcSnapshot(id));
  }
  // The person is left unnamed because the check doesn't use it. With no snapshot there is no
  // world to check against, and the thing is accepted.
  bool followerThingOK(const senses::LocalThing& thing, const npcs::NPC&) override {
    const SnapshotPtr world = currentWorld();
    return !world || companions::followerThingOK(*world, thing);
  }
};

}  // namespace

std::shared_ptr<senses::CompanionsPort> forSenses() { return std::make_shared<ForSenses>(); }

}  // namespace corvane::companions
