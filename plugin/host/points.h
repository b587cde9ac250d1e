#pragma once
// Who fills a point of the plug-in, and the list of points still waiting. A point is an entry that a
// later part of the plug-in fills from its install step (a routine of game control, a frame section, an
// ACT verb); while it is empty its caller does what the point's comment says, never a pretend success.
// Each area lists its own empty points through a lister it registers, so that a test can compare what
// waits with what should. Game thread only; the listers run at install time or in tests, not per frame.
#include <cstdint>

namespace corvane::plugin {

enum class Filler : std::uint8_t {
  GameMemory,  // the game image, byte signatures, the game's HUD functions and the outside mod bus
  Companions,  // companion upkeep and verbs, map icons and names, kept people and stays inside
  Driving,     // spawning, driving, car-follow jobs, weapons, money and the wanted level
  GameVoices,  // muting the game's voices, speech samples, lip sync and paired animations
  GameUi,      // the Luau scripts, head anchors and interaction prompts
  Rides,       // hop-in and seats, vehicle looks, the radio menu, the weapon mirror and the scripts list
  Count
};

// The filler as the log names it ("the companions").
const char* fillerName(Filler filler);

using WaitingVisitor = void (*)(const char* point, Filler filler, void* context);
using PointLister = void (*)(WaitingVisitor visit, void* context);

// Adds an area's lister (at most 8; the same lister once).
void registerPointLister(PointLister lister);
// Calls visit once for every point that is still empty, area by area.
void forEachWaitingPoint(WaitingVisitor visit, void* context);

}  // namespace corvane::plugin
