#pragma once

namespace corvane::companions {

// Installs the bringing back of companions: the points of the lower areas that ask about a dropped
// companion, someone just placed near the player and a respawn far away, and the hello step that brings
// the persistent companions back after a restart. Called from the companions' install.
void installRestoring();

}  // namespace corvane::companions
