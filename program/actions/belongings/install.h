#pragma once
// The belongings of the actions area: items and money, given weapons, formation and pace, wired into the
// program from the area's install step.

namespace corvane::actions {

// Fills the points that wait for items and money, given weapons and formation: the new person's items,
// pocket cash, the typed commands, the hello and snapshot steps, the two game messages, the prompt
// note and the formation ticker. Install step only.
void installBelongings();

}  // namespace corvane::actions
