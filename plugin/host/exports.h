#pragma once
// The functions the library exports: the two entry points the script hook calls, the native-call and
// log exports for outside script code, and the clock hook of the simulated host. CORVANE_EXPORT comes
// from the build (default visibility on ELF, dllexport on Windows) and gives C linkage.
#include <cstdint>

#include "platform/keyboard.h"
#include "plugin/host/host_table.h"

namespace corvane::plugin {

struct DriverState;

CORVANE_EXPORT std::int32_t vise_plugin_init(const HostTable* host, PluginInfo* info);
CORVANE_EXPORT void vise_plugin_shutdown(const HostTable* host);

CORVANE_EXPORT void nativeInit(std::uint64_t hash);
CORVANE_EXPORT std::uint32_t nativePush64(std::uint64_t value);
CORVANE_EXPORT const std::uint8_t* nativeCall();
CORVANE_EXPORT std::int32_t nativeExists();
CORVANE_EXPORT void logLine(const char* text);
CORVANE_EXPORT void showNotification(const char* text);
CORVANE_EXPORT std::uint32_t getGameVersion();
CORVANE_EXPORT std::uint32_t getHookVersion();
CORVANE_EXPORT void blockGameInput(std::int32_t block);

// Replaces the plug-in's millisecond clock; nullptr restores the system's. For the simulated host only.
CORVANE_EXPORT void corvaneSetTickSource(std::uint64_t (*source)());
// The simulated desktop's keyboard that the plug-in's keyboard thread hooks; nullptr where the real
// system's keyboard is used. For the simulated host only.
CORVANE_EXPORT const platform::KeyboardSimulation* corvaneKeyboardSimulation();
// The per-frame driver's state, to read (plugin/host/frame.h). For the simulated host only.
CORVANE_EXPORT const DriverState* corvaneDriverState();

}  // namespace corvane::plugin
