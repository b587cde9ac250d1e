#pragma once
// Things, money, guns and the group's walk: the item, money, number, nickname and friend actions.

namespace corvane::actions {

// The item, money, number, nickname and friend actions into their built-in places. Install step only.
void addBelongingActions();

}  // namespace corvane::actions
