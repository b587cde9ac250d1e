#pragma once
// The Pocket TTS engine: a small CPU model run as a local server from the folder "pockettts", installed
// by itself while it is the voice engine, with stock voices measured into a male and a female pool, the
// ready-made library's voices and clones of people's own reference recordings.
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/npcs/npc.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

// The not-ready error every speech request begins with while the server cannot be used yet; the
// dispatch answers it with a Windows voice of the voice's sex.
inline constexpr std::string_view kPocketNotReady = "Pocket-TTS isn't ready yet";
inline constexpr std::string_view kPocketMeasureLine =
    "Hey, how's it going? I was just about to head out for the night.";
inline constexpr double kPocketSplitHz = 160;

// The engine's 21 stock voices in alphabetical order; the first is the one a request without a voice gets.
const std::vector<std::string>& pocketStockVoices();

struct PocketLibVoice {
  std::string ID;
  bool Male = false;
  std::int64_t Age = 0;
  std::string Path;
};

std::filesystem::path pocketFolder();
std::filesystem::path pocketPython();
std::filesystem::path pocketUV();  // Qwen3-TTS's uv when it has one, else the one under pockettts
std::string pocketURL();
bool pocketInstalled();

// Voices.
std::string pocketVoiceFor(const npcs::NPC& person);
int pocketVoiceRank(std::string_view voice);
bool pocketUsable(std::string_view voice);
bool pocketMale(std::string_view voice);
std::vector<std::string> pocketPool(bool male);
bool pocketCloneOn();
const std::vector<PocketLibVoice>& pocketLibrary();  // read once per run
std::string pocketLibraryFor(const npcs::NPC& person);
Result<std::filesystem::path> pocketRefWAV(const std::string& key);
// One line with a voice string of any form; one request with a stock id or a WAV path.
Result<PCM> pocketSpeech(const std::string& text, const std::string& voice);
Result<PCM> pocketSpeak(const std::string& text, const std::string& voice);

// The measured pitches: loaded once when the supervisor begins, measured while the server runs.
void loadPocketPitch();
void measurePocketVoices();

// The server and its installation.
std::optional<Json> pocketHealth();
Json pocketStatus();
Result<void> installPocket();
Result<void> startPocket();
void stopPocket();
void pocketRepair();
void runPocket(std::stop_token stop);

// The dashboard's routes. The install route clears the last error and the exit count first; settings
// apply the clone flag, threads between 1 and 16 and a token that is not the masked form, restarting
// the server when threads or token changed; restart stops it and clears the count and the error.
Result<void> pocketInstallRoute();
void pocketSettings(std::optional<bool> clone, std::optional<std::int64_t> threads, std::optional<std::string> token);
void pocketRestart();

}  // namespace corvane::speech
