#pragma once
// What the actions need of the companions above them, which keep the behaviour packages, the followers
// and the friends: a port (program/base/port.h) that program/companions/for_actions.cpp implements.
// Unless a function says otherwise it is called on an action's run, in the task of runAction's caller (a
// reply's task, a job or the shared pool after a spoken line, the phone's replies, the dashboard's and the
// mod API's routes), or in a job that run started, with no lock of the actions held.
#include <string>
#include <string_view>

#include "program/base/clock.h"
#include "program/base/fill.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::actions {

// A behaviour package as the actions register it on a person.
struct PackageSpec {
  std::string Actor{};  // any id the package store resolves (entity id, store key)
  std::string Name{};   // "Corvane_WaitPackage"
  int Priority = 0;
  int Flags = 0;
  bool Persistent = false;
  std::string Behaviour{};  // "follow", "hold", "talk" or "none"
  std::string Target{};     // "player", an entity id, or empty
  std::string Source{};     // who registered it: the action's name
};

struct CompanionsPort {
  static constexpr Fill kFiller = Fill::Companions;
  static constexpr std::string_view kName = "actions.CompanionsPort";
  virtual ~CompanionsPort() = default;

  // Registers (or updates) a package on a person; false when nothing was registered (the player, an
  // empty id). Absent: false, no package.
  virtual bool registerPackage(const PackageSpec& /*package*/) { return false; }
  // Removes the package of exactly that name; whether one was removed. Absent: false.
  virtual bool unregisterPackage(const std::string& /*actor*/, const std::string& /*name*/) { return false; }
  // Removes the package of that name after the delay; false when the person has none. Absent: false.
  virtual bool scheduleRemoval(const std::string& /*actor*/, const std::string& /*name*/, Duration /*after*/) {
    return false;
  }
  // Takes the person off the Talk package and marks them busy with an action for that long. Also from the
  // own-car jobs. Absent: nothing.
  virtual void releaseForAction(const std::string& /*actor*/, Duration /*length*/) {}

  // A companion the plug-in lost: true when the companions bring it back themselves (a persistent one not
  // seen dead, at most once every 3 minutes). Called on the line consumer, for the plug-in's message.
  // Absent: false, the loss stands.
  virtual bool companionDropped(const npcs::NPC& /*person*/) { return false; }
  // A companion riding in the player's car gets out with the player and heads into the place they came
  // to; the notice. Absent: empty, nobody gets out.
  virtual std::string followerArrives(const npcs::NPC& /*person*/) { return {}; }
  // After every ACT line sent through act: marks a companion busy for the verbs that take over its
  // movement. Called in the task that sent the line (any task). Absent: nothing.
  virtual void followerTakenOver(const std::string& /*verb*/, const std::string& /*target*/, const std::string& /*arg*/,
                                 const npcs::NPC& /*person*/) {}

  // Bringing a friend along.
  // Whether the person (store key) brought a friend less than 5 minutes ago. Absent: false.
  virtual bool bringFriendCooling(const std::string& /*key*/) { return false; }
  // The 5 minutes of the person (store key) start now. Absent: nothing.
  virtual void noteBringFriend(const std::string& /*key*/) {}
  // An 8 s phone-call pose when the person is around, on foot, not fighting and alive. Absent: nothing.
  virtual void phoneCallEmote(const npcs::NPC& /*person*/) {}
  // A friend fetched from around, a known friend called over or a new one made (the "name" and "who"
  // parameters): the notice, empty when nobody comes. Absent: empty, nobody comes.
  virtual std::string fetchNamedFriend(const SnapshotPtr& /*world*/, const std::string& /*name*/,
                                       const std::string& /*who*/, const npcs::NPC& /*person*/) {
    return {};
  }
};

}  // namespace corvane::actions
