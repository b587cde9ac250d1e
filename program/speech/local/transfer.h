#pragma once
// What the local engines' installers share: the download addresses and pinned digests in one table,
// downloads streamed to disk with progress and a SHA-256 check, and the end of a command's output.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace corvane::speech {

inline constexpr std::string_view kUserAgent = "Corvane/2.1.26";

// A file fetched from the outside with the digest it must have (lower-case hexadecimal SHA-256).
struct PinnedFile {
  std::string URL;
  std::string SHA256;
};

// Every address the local engines fetch from, and the digests of the programs they run. A part of the
// program: tests point it at a loopback file server.
struct DownloadTable {
  // uv for 64-bit Windows, pinned to one release.
  PinnedFile UV{"https://github.com/astral-sh/uv/releases/download/0.8.17/uv-x86_64-pc-windows-msvc.zip",
                "0d051779fbcb173b183efeae1c3e96148764fd82709bbbf0966df3efe48b67c5"};
  std::string TorchCPUIndex = "https://download.pytorch.org/whl/cpu";
  std::string TorchCUDA128Index = "https://download.pytorch.org/whl/cu128";
  // Piper's Windows release 2023.11.14-2 and the voice repository at revision v1.0.0.
  PinnedFile Piper{"https://github.com/rhasspy/piper/releases/download/2023.11.14-2/piper_windows_amd64.zip",
                   "f3c58906402b24f3a96d92145f58acba6d86c9b5db896d207f78dc80811efcea"};
  std::string PiperVoices = "https://huggingface.co/rhasspy/piper-voices/resolve/v1.0.0";
  // whisper.cpp: the project's release list, and the v1.8.2 builds used when the list is unusable.
  std::string WhisperReleases = "https://api.github.com/repos/ggml-org/whisper.cpp/releases";
  std::string WhisperReleasePage = "https://github.com/ggml-org/whisper.cpp/releases/tag/v1.8.2";
  PinnedFile WhisperCPU{"https://github.com/ggml-org/whisper.cpp/releases/download/v1.8.2/whisper-bin-x64.zip",
                        "b1514ebc099765e39fa37eb780b92a140a94c86bb0b3b3d98226b38825979732"};
  PinnedFile WhisperGPU{
      "https://github.com/ggml-org/whisper.cpp/releases/download/v1.8.2/whisper-cublas-12.4.0-bin-x64.zip",
      "54a3c012e6c567e2e8bed874cdf49c55f018ec8d90bb5d5271568aa573291b2d"};
  // The model host's folder of whisper.cpp's ggml models (the file name follows).
  std::string WhisperModels = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/";
};
DownloadTable& downloadTable();

// Progress of a download: (label, bytes so far, bytes in all; -1 while the answer gives no size).
using DownloadProgress = std::function<void(std::string_view label, std::int64_t done, std::int64_t total)>;

// Fetches url into dest through dest + ".part" (emptied first; renamed once complete), 256 KiB at a time
// with the SHA-256 computed on the way, following redirects, within 30 minutes. Progress is reported at
// the start (0, 0), at most every 300 ms on the program's clock while it runs, and at the end (total,
// total). An expected digest that differs removes the file: "<label>: the download is damaged
// (checksum mismatch)". Other errors: "<label>: <reason>", "<label>: HTTP <status> from <url>", or the
// write's error; every failure removes the ".part" file and leaves dest as it was. Ends early with the
// stop token or the program's. Any task.
Result<void> downloadP(const std::string& url, const std::filesystem::path& dest, const std::string& label,
                       const std::string& sha256, const DownloadProgress& progress, std::stop_token stop = {});

// The last n lines of the trimmed text, joined by " | ".
std::string lastLines(std::string_view text, std::size_t n);

}  // namespace corvane::speech
