#pragma once
// The script hook's records as the plug-in sees them: the host table passed to both entry points, the
// plug-in description handed back, and the native call block. Their layouts are the host's; every
// offset is pinned below.
#include <cstddef>
#include <cstdint>

namespace corvane::plugin {

// A text as the host takes it: a pointer and a length, no terminator needed.
struct HostText {
  const char* data;
  std::uint64_t length;
};

struct NativeCallBlock;

using HostLogFn = void (*)(void* context, std::int32_t level, HostText text);
using TickCallback = void (*)();
using RegisterTickFn = std::int32_t (*)(void* context, TickCallback callback, std::uint64_t user,
                                        std::uint64_t* handle);
using UnregisterTickFn = void (*)(void* context, std::uint64_t handle);
using CapabilityFn = void (*)(void* context, HostText name, std::uint32_t* answer);
using NativeCallFn = std::int32_t (*)(void* context, std::uint64_t hash, NativeCallBlock* block);
using NativeHashFn = std::int32_t (*)(void* context, HostText name, std::uint64_t* hash);

struct HostTable {
  std::uint32_t size;
  std::uint16_t major;
  std::uint16_t minor;
  void* context;
  HostLogFn log;
  RegisterTickFn registerTick;
  UnregisterTickFn unregisterTick;
  CapabilityFn capability;
  void* unused48;
  void* unused56;
  NativeCallFn nativeCall;
  void* unused72;
  NativeHashFn nativeHashByName;
};
static_assert(sizeof(HostTable) == 88);
static_assert(offsetof(HostTable, major) == 4 && offsetof(HostTable, minor) == 6);
static_assert(offsetof(HostTable, context) == 8 && offsetof(HostTable, log) == 16);
static_assert(offsetof(HostTable, registerTick) == 24 && offsetof(HostTable, unregisterTick) == 32);
static_assert(offsetof(HostTable, capability) == 40 && offsetof(HostTable, nativeCall) == 64);
static_assert(offsetof(HostTable, nativeHashByName) == 80);

inline constexpr std::uint32_t kHostTableMinSize = 88;
inline constexpr std::int32_t kHostLogLevel = 2;

struct PluginInfo {
  std::uint32_t size;
  std::uint16_t versionMajor;
  std::uint16_t versionMinor;
  HostText name;
  HostText version;
  HostText displayName;
};
static_assert(sizeof(PluginInfo) == 56);
static_assert(offsetof(PluginInfo, name) == 8 && offsetof(PluginInfo, version) == 24);
static_assert(offsetof(PluginInfo, displayName) == 40);

inline constexpr int kMaxNativeArguments = 32;

struct NativeCallBlock {
  std::uint32_t size;
  std::uint32_t count;
  std::uint64_t reserved;
  std::uint64_t arguments[kMaxNativeArguments];
  alignas(8) std::uint8_t result[32];
};
static_assert(sizeof(NativeCallBlock) == 304);
static_assert(offsetof(NativeCallBlock, count) == 4 && offsetof(NativeCallBlock, reserved) == 8);
static_assert(offsetof(NativeCallBlock, arguments) == 16 && offsetof(NativeCallBlock, result) == 272);

// The statuses of vise_plugin_init.
inline constexpr std::int32_t kInitLoaded = 0;
inline constexpr std::int32_t kInitBadHostTable = 2;

// Statuses of the host's native-call entry that the guard acts on.
inline constexpr std::int32_t kNativeOk = 0;
inline constexpr std::int32_t kNativeUnavailable = 3;
inline constexpr std::int32_t kNativeRefused = 6;
inline constexpr std::int32_t kNativeFaulted = 8;

// The host's own hint box, reached through the native-call entry ("VISEHNT1").
inline constexpr std::uint64_t kHintBoxTag = 0x56495345484e5431ull;

inline constexpr std::int64_t kGameBuild = 1794606036;  // PE time stamp 0x6AF783D4 of the supported build
inline constexpr std::int64_t kHookVersion = 65792;

}  // namespace corvane::plugin
