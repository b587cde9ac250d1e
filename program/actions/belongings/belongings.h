#pragma once
// Things, money, guns and the group's walk: the item, money, number, nickname and friend actions, and
// the install step that wires items and money, given weapons, formation and pace into the program.

namespace corvane::actions {

// The item, money, number, nickname and friend actions into their built-in places. Install step only.
void addBelongingActions();

// Fills the points that wait for items and money, given weapons and formation: the new person's items,
// pocket cash, the typed commands, the hello and snapshot steps, the two game messages, the prompt
// note and the formation ticker. Install step only.
void installBelongings();

}  // namespace corvane::actions
