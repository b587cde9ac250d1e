#pragma once
// POSIX only: the game's sound reaches the capture through a FIFO in the private runtime folder, one per
// game process: 48000 Hz, 2 channels, signed 16-bit little-endian frames, written as they play (silence
// included). The capture makes the FIFO; the game writes to it while it is there.
#include <cstdint>
#include <filesystem>

namespace corvane::platform::posix {

inline constexpr int kGameAudioRate = 48000;
inline constexpr int kGameAudioChannels = 2;

// <runtime folder>/game-audio-<pid>.fifo; empty when the folder cannot be made.
std::filesystem::path gameAudioFifo(std::int64_t pid);

}  // namespace corvane::platform::posix
