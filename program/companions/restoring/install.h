#pragma once

namespace corvane::companions {

// Installs the bringing back of companions: the points of the lower areas that ask about someone just
// placed near the player and a respawn far away, and the hello step that brings the persistent companions
// back after a restart (the actions ask about a dropped companion through for_actions.cpp). Called from the
// companions' install.
void installRestoring();

}  // namespace corvane::companions
