#pragma once
// The "piper" engine: Piper with ONNX voices, installed on request into the folder "piper", one process
// per line writing raw samples; the choice of Piper voices by sex and apparent accent; the installer.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/npcs/npc.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

struct PiperModelConfig {
  int SampleRate = 22050;
  int Speakers = 0;
  std::map<std::string, int> SpeakerIDs;
};

// How long one line may take before the process is killed (a part of the program; tests shorten it).
struct PiperLimits {
  Duration lineLimit = std::chrono::seconds(60);
};
PiperLimits& piperLimits();

// A voice name Piper's files may be named by: locale (with "_"), name and quality joined by "-", of
// letters, digits, "_" and "-" only.
bool piperVoiceNameOK(std::string_view voice);

std::filesystem::path piperExe();        // the first piper program below piper/bin, or empty
std::vector<std::string> piperModels();  // installed voices with their settings, sorted
Result<PiperModelConfig> piperModelConfig(const std::string& voice);  // cached once read
std::string piperModelName(std::string_view voice);                   // the middle part
std::vector<std::string> piperVoicePool(bool male);
std::string npcAccent(const npcs::NPC& person);  // "latino", "arab", "indian", "asian" or ""
std::string piperAccentVoice(const npcs::NPC& person);
// One line: "<voice>[#speaker][|ls=<length scale>]". Blocks for the process (piperLimits().lineLimit at
// most, on the program's clock). Any task.
Result<PCM> piperSpeech(const std::string& text, const std::string& voice);
Result<std::string> piperVoiceURL(std::string_view voice);
Json piperStatus();
// Starts the installation of the program and the voices (the starter voices when none are named);
// "already installing" while one runs.
Result<void> installPiper(const std::vector<std::string>& voices);
bool piperReady();

}  // namespace corvane::speech
