#pragma once
// In-game playback: when the game-UI script can play sounds in the world, a person's line is written as
// a WAV clip into the game's scripts folder and the game plays it at the speaker (VPLAY).
#include <filesystem>
#include <stop_token>
#include <string_view>

#include "program/speech/pcm.h"

namespace corvane::speech {

// The script reported that it can play sounds, vise_spatial_voices is on and the plug-in is connected.
bool viseVoiceOn();

// The game's scripts folder: two folders above the program folder, then "scripts".
std::filesystem::path uiScriptsDir();

// Writes the clip (16 rotating files, 4 rotating slots), asks the game to play it at the speaker and
// waits for its duration or until the plug-in disconnects; false (nothing sent) when the folder or the
// file cannot be written. The caller's task.
bool playVISE(const PCM& pcm, std::string_view id, std::string_view volumeClass, double level,
              std::stop_token stop = {});

}  // namespace corvane::speech
