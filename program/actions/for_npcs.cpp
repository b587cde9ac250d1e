/*
 * Passes the NPC store's request for a person's starting items on to the belongings code, with key
 * and record unchanged.
 */
#include "program/actions/for_npcs.h"

#include "program/actions/belongings/items.h"

namespace corvane::actions {
namespace {

class ForNpcs final : public npcs::ActionsPort {
 public:
  std::vector<std::string> startingItems(const std::string& key, const npcs::NPC& npc) override {
    return actions::startingItems(key, npc);
  }
};

}  // namespace

std::shared_ptr<npcs::ActionsPort> forNpcs() { return std::make_shared<ForNpcs>(); }

}  // namespace corvane::actions
