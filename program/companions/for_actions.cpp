/*
 * Hands the calls of the actions' port on to the free functions of corvane::companions, so that
 * the actions need only the interface. The object keeps no state of its own. Two methods stand
 * between a snapshot pointer that may be null and functions that take a reference: one fetches the
 * current world itself, the other is given one, and both answer with an empty string when there is
 * none. The remaining calls go straight through.
 */
#include "program/companions/for_actions.h"

#include "program/companions/companionpkgs.h"
#include "program/companions/detours.h"
#include "program/companions/friends/friends.h"
#include "program/companions/packages.h"
#include "program/companions/restoring/restoring.h"
#include "program/link/snapshot.h"

namespace corvane::companions {
namespace {

class ForActions final : public actions::CompanionsPort {
 public:
  // Spreads the spec's fields over the parameter list in the order the free function expects.
  // has_value() keeps only success or failure, so the caller learns nothing of why a package was
  // refused.
  bool registerPackage(const actions::PackageSpec& p) override {
    return companions::registerPackage(p.Actor, p.Name, p.Priority, p.Flags, p.Persistent, p.Behaviour, p.Target,
                                       p.Source)
        .has_value();
  }
  bool unregisterPackage(const std::string& actor, const std::string& name) override {
    return companions::unregisterPackage(actor, name);
  }
  bool scheduleRemoval(const std::string& actor, const std::string& name, Duration after) override {
    return companions::scheduleRemoval(actor, name, after);
  }
  void releaseForAction(const std::string& actor, Duration length) override {
    companions::releaseForAction(actor, length);
  }
  bool companionDropped(const npcs::NPC& person) override { return companions::companionDropped(person); }
  std::string followerArrives(const npcs::NPC& person) override {
    // The local pointer keeps the snapshot alive while the function below works on a reference to
    // it.
    const SnapshotPtr world = currentWorld();
    return world ? companions::followerArrives(*world, person) : std::string();
  }
  void followerTakenOver(const std::string& verb, const std::string& target, const std::string& arg,
                         const npcs::NPC& person) override {
    companions::followerTakenOver(verb, target, arg, person);
  }
  bool bringFriendCooling(const std::string& key) override { return companions::bringFriendCooling(key); }
  void noteBringFriend(const std::string& key) override { companions::noteBringFriend(key); }
  void phoneCallEmote(const npcs::NPC& person) override { companions::phoneCallEmote(person); }
  std::string fetchNamedFriend(const SnapshotPtr& world, const std::string& name, const std::string& who,
                               const npcs::NPC& person) override {
    // This test must come before the dereference below.
    if (!world) return "";
    return companions::fetchNamedFriend(*world, name, who, person);
  }
};

}  // namespace

std::shared_ptr<actions::CompanionsPort> forActions() { return std::make_shared<ForActions>(); }

}  // namespace corvane::companions
