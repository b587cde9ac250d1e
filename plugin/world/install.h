#pragma once

namespace corvane::plugin::world {

// Registers the world's settings commands (RADIUS, THREATEV, VOICELOS) and its frame sections (readiness,
// pause detector, snapshot cadence, the empty people list). Run by the plug-in's init after the host's step;
// running it again changes nothing.
void install();

}  // namespace corvane::plugin::world
