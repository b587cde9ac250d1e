/*
 * Passes the NPC store's two requests, updating a person's companion packages from the following
 * and bodyguard flags and forgetting together times, straight to the companions' functions,
 * without state.
 */
#include "program/companions/for_npcs.h"

#include "program/companions/companionpkgs.h"
#include "program/companions/together.h"

namespace corvane::companions {
namespace {

class ForNpcs final : public npcs::CompanionsPort {
 public:
  void companionPackages(const std::string& id, bool following, bool bodyguard) override {
    companions::companionPackages(id, following, bodyguard);
  }
  void forgetTogether(const std::string& id) override { companions::forgetTogether(id); }
};

}  // namespace

std::shared_ptr<npcs::CompanionsPort> forNpcs() { return std::make_shared<ForNpcs>(); }

}  // namespace corvane::companions
