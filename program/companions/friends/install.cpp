#include "program/companions/friends/install.h"

#include <string>

#include "program/actions/points.h"
#include "program/companions/friends/friends.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::companions {

void installFriends() {
  (void)friendPoints();
  auto& actions = actions::actionPoints();
  actions.bringFriendCooling.set([](const std::string& key) { return bringFriendCooling(key); });
  actions.noteBringFriend.set([](const std::string& key) { noteBringFriend(key); });
  actions.phoneCallEmote.set([](const npcs::NPC& person) { phoneCallEmote(person); });
  actions.fetchNamedFriend.set(
      [](const SnapshotPtr& world, const std::string& name, const std::string& who, const npcs::NPC& person) -> std::string {
        if (!world) return "";
        return fetchNamedFriend(*world, name, who, person);
      });
}

}  // namespace corvane::companions
