#pragma once
// The people-at-the-wheel part of the vehicles' install: travel, the drive-park-walk runs, the crash
// watch, rides, hop-in and the companions' car following.

namespace corvane::vehicles {

// Fills the points these wait for; from the vehicles' install.
void installDriving();

}  // namespace corvane::vehicles
