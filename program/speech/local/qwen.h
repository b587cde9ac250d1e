#pragma once
// The Qwen3-TTS engine: every person's voice cloned from their own reference recordings on the user's
// NVIDIA GPU, run as a local server from the folder "qwen3tts" while it is the voice engine, installed
// only when the dashboard asks. Each set of recordings gets one clip and, in the background, a
// transcript of it by speech recognition.
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

std::filesystem::path qwenFolder();
std::filesystem::path qwenPython();
std::filesystem::path qwenUV();
std::string qwenURL();
std::string qwenModelID();  // the 1.7B model when qwen3tts_model holds "1.7", else the 0.6B one
bool qwenInstalled();

struct QwenReference {
  std::filesystem::path Clip;
  std::string Transcript;  // empty until the background transcription has written it
};
Result<QwenReference> qwenReference(const std::string& key);
std::vector<std::string> qwenRefFiles(const std::string& key);
std::string qwenFirstReference();
// One line as the clone of a reference key. Blocks for the server (60 s at most). Any task.
Result<PCM> qwenSpeech(const std::string& text, const std::string& key);

std::optional<Json> qwenHealth();
Json qwenStatus();
Result<void> installQwen();
Result<void> startQwen();
void stopQwen();
// Under the Qwen3-TTS lock: the exit count back to 0, and the last error cleared when asked.
void qwenResetExits(bool clearError);
void runQwen(std::stop_token stop);

}  // namespace corvane::speech
