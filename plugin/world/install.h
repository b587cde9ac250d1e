#pragma once

namespace corvane::plugin::world {

// Registers the world's settings commands (RADIUS, THREATEV, VOICELOS) and its frame work (readiness,
// pause detector and snapshot cadence, while linked). Run by the plug-in's init after the host's step;
// running it again changes nothing.
void install();

}  // namespace corvane::plugin::world
