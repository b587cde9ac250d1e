/*
 * Answers the game link's questions about a person from the NPC store.
 */
#include "program/npcs/for_link.h"

#include <mutex>

#include "program/npcs/npcstore.h"

namespace corvane::npcs {
namespace {

class ForLink final : public link::NpcsPort {
 public:
  link::MuteInfo muteInfo(std::string_view id) override {
    link::MuteInfo info;
    // Held until return, because npc points at a record that the lock guards.
    std::lock_guard lock(storeMutex());
    if (const NPC* npc = lookup(id)) {
      info.Known = true;
      info.Persistent = !npc->CVID.empty();
      info.Talked = !npc->LastTalk.isZero();
    }
    return info;
  }
  // Qualified to reach the free function, not this method again.
  std::string npcName(std::string_view id) override { return npcs::npcName(id); }
};

}  // namespace

std::shared_ptr<link::NpcsPort> forLink() { return std::make_shared<ForLink>(); }

}  // namespace corvane::npcs
