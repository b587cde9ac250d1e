#pragma once
// The game's own script tasks, reached through its script thread: the create and give commands by hash
// in the current thread's script context, the task object behind a held handle, and the game's hold and
// release functions. Each is used only when the game image carries the supported build's stamp and
// every pointer read on the way is page-tested first; otherwise it answers 0 (none). Game thread only.
#include <cstdint>

namespace corvane::plugin::game {

// The game image, when it is the supported build (its stamp, not a name alone); 0 otherwise.
std::uintptr_t supportedGameImage();

// The current thread's script context, or 0 (slot: the thread-local-storage slot that holds it).
std::uintptr_t scriptThreadContext(int slot);
// The command's index in the current script context, 0 when absent or when there is no context.
std::uint32_t resolveOwnSpawnFunction(std::uint64_t commandHash);
// The game task object behind a held handle, or 0.
std::uintptr_t findScriptProgram(std::uint32_t handle);
// Holds the task: the game writes a handle into *handle (0 when it did not hold it). False when the
// game's function cannot be used here.
bool holdGameTask(std::uint32_t* handle, std::uintptr_t task);
// Gives the handle back to the game; nothing when the function cannot be used here.
void releaseGameTask(std::uint32_t* handle);

// The walkers behind the lookups, on the memory they are given (tests run them on memory of their own).
// context: the script context object; answers the index or 0.
std::uint32_t commandIndexIn(std::uintptr_t context, std::uint64_t commandHash);
// localStorage: the thread's local-storage block; answers the task object or 0.
std::uintptr_t taskObjectIn(std::uintptr_t localStorage, std::uint32_t handle);

}  // namespace corvane::plugin::game
