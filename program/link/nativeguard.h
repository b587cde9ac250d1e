#pragma once
// The native-fault guard: a game function (native) that faulted in this game build is switched off for
// good. Two inputs: the script hook's log, watched every 3 s, and the plug-in's "natfault" message.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The watched log: vise.log two folders above the program folder when it exists, else VeviVari.log one
// folder above. Chosen anew at every look.
std::filesystem::path veviVariLogPath();
std::filesystem::path veviVariLogPath(const std::filesystem::path& programFolder);

// The most natives disabled_natives keeps. The plug-in's own table follows at most 200 natives, and
// every start and settings change sends one NATOFF per listed native through the command queue (4096),
// so a longer list can only come from a flood of bogus reports; it would crowd out the other settings
// and make every configuration save rewrite megabytes.
inline constexpr std::size_t kMaxDisabledNatives = 1024;

// Switches a native off: hash is 16 hexadecimal digits (with or without "0x"), any case. Sends NATOFF,
// logs and publishes at once, and appends "0x"+HASH to disabled_natives once; a burst of reports is
// written to the configuration together, at most once a second, in the background. Nothing when it is
// already listed or pending; a hash that is not 16 hexadecimal digits is logged and ignored. With
// kMaxDisabledNatives listed, a new native only gets its NATOFF (and one log line says the list is full).
void disableNative(std::string_view hash, std::string_view reason);

// One look at a log: reads from offset (set back to 0 when the file is now shorter) to the end and
// returns the fault lines found (hash without "0x" in upper case, and the whole line). offset becomes
// the new read position. Nothing when the file cannot be opened.
struct NativeFault {
  std::string Hash;
  std::string Line;
};
std::vector<NativeFault> readNativeFaults(const std::filesystem::path& log, std::uint64_t& offset);

// The watcher task: every 3 s, one look at veviVariLogPath(), disableNative for each fault line.
void runNativeGuard(std::stop_token stop);

}  // namespace corvane
