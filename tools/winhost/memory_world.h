#pragma once
// winhost's "memory" world: the game image as a loaded module (corvane_image.dll, found by the plug-in
// through the system's loader list by the build's stamp), its fakes, a guard page under the subtitle
// manager and an uncommitted one under the blip manager, and the outside mod bus at its first address
// with a no-access tail. The natives answer a world that becomes ready.
#include <cstdint>

#include "plugin/host/host_table.h"

namespace winhost {

// False, with a line on stderr, when the image module or the bus cannot be had.
bool startMemoryWorld();
// Once 16 s have passed: the bus gets 256 new events, the last four in its no-access tail.
void memoryWorldFrame(std::uint64_t elapsedMs);
// Answers the natives of readiness and the blip command; false for any other.
bool answerMemoryWorld(std::uint64_t hash, corvane::plugin::NativeCallBlock* block);
// Prints what the game's fakes saw and whether the guard page is still one.
void reportMemoryWorld();

}  // namespace winhost
