#pragma once
// The program's own speech recogniser: a whisper.cpp server build and one ggml model, installed on
// request into the folder "whisper", run on 127.0.0.1 at whisper_port while whisper_auto_start is on,
// and reached by the speech-to-text client as the provider "whisper_local".
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"

namespace corvane::speech {

struct WhisperModel {
  std::string File;
  std::string Label;
  std::int64_t SizeMB = 0;
  std::string SHA256;  // empty: no check
  static constexpr auto jsonFields() {
    return std::tuple{field("file", &WhisperModel::File), field("label", &WhisperModel::Label),
                      field("size_mb", &WhisperModel::SizeMB), field("sha256", &WhisperModel::SHA256, Omit::Empty)};
  }
};
const std::vector<WhisperModel>& whisperModels();

// One asset of a release: its name, address and published digest (lower-case hexadecimal, or empty).
struct ReleaseAsset {
  std::string Name;
  std::string URL;
  std::string SHA256;
};
// The Windows build to take from one release's assets: a zip with "x64" and "bin" in its name, for the
// GPU the first with "cublas-12", then any "cublas" one, else "whisper-bin-x64.zip", else the first
// without "cublas" or "arm". Nothing when none fits.
std::optional<ReleaseAsset> pickWhisperAsset(const std::vector<ReleaseAsset>& assets, bool gpu);
// The build from the newest usable release of the release list when the list gives its digest, else
// the pinned v1.8.2 build with its known digest.
ReleaseAsset whisperAssetURL(bool gpu);

std::filesystem::path whisperExe();        // the first whisper-server below whisper/bin, or empty
std::filesystem::path whisperModelPath();  // whisper/models/<last element of whisper_model>
bool whisperInstalled();                   // the server found and the model over 10 MiB
std::string whisperURL();                  // http://127.0.0.1:<whisper_port>

// The status object of the dashboard's Whisper page.
Json whisperStatus();
// Starts an installation in the background ("already installing" while one runs); a model, when
// given, is stored as whisper_model with gpu as whisper_gpu first.
Result<void> installWhisper(const std::string& model, bool gpu);
// Starts the server and waits until it answers (up to 60 probes 500 ms apart on the program's clock).
Result<void> startWhisper();
void stopWhisper();
// The quick-exit count back to 0 (the dashboard's start route).
void resetWhisperExits();
// The supervisor: 2 s after start, then every 10 s, starts the installed server while it is wanted.
void runWhisper(std::stop_token stop);

// The threads of the engine's own tasks still running (an installation, the watch of a server's end), for
// a test on a manual clock.
std::vector<std::thread::id> whisperTaskThreads();

}  // namespace corvane::speech
