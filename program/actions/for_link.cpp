/*
 * Lets the game link ask for a person's cash through its own port, passing on only the person's
 * ID.
 */
#include "program/actions/for_link.h"

#include "program/actions/belongings/items.h"

namespace corvane::actions {
namespace {

class ForLink final : public link::ActionsPort {
 public:
  std::int64_t pocketCash(const Ped& person) override { return actions::pocketCash(person.ID); }
};

}  // namespace

std::shared_ptr<link::ActionsPort> forLink() { return std::make_shared<ForLink>(); }

}  // namespace corvane::actions
