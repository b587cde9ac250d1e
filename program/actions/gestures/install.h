#pragma once
// The looks and gestures of the actions area: emotes and their fixes, paired animations, outfits and the
// looks task, put into the program from the area's install step.

namespace corvane::actions {

// Adds the paired actions to the built-ins (before the configuration's defaults are made).
void addGestureActions();
// Fills the points that wait for the looks and gestures and adds their loader, detector, handler and task.
void installGestures();

}  // namespace corvane::actions
