/*
 * Installs, starts, supervises and reports on a whisper.cpp server process that the program talks
 * to on the loopback address. An installation runs as a background task: it fetches a server build
 * and a model where needed, switches the settings to the local provider, then restarts the server.
 * The installer and the supervisor in runWhisper share startWhisper, which launches the process
 * and waits for its first answer. Progress, errors and the current child live in one engine object
 * behind its mutex, while the paths and the port follow from the configuration on each call.
 */
#include "program/speech/local/whisper_server.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "platform/child_process.h"
#include "platform/http_client.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/speech/local/engine_server.h"
#include "program/speech/local/stt.h"
#include "program/speech/local/transfer.h"
#include "program/speech/local/unzip.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

constexpr int kDefaultPort = 8178;
// 10 * 2^20 = 10,485,760 bytes. A smaller file counts as a missing model, so an installation
// downloads it again.
constexpr std::uintmax_t kModelMinimum = 10u << 20;
constexpr auto kQuickExit = 20s;
// 60 gaps of 500 ms make 30 s of waiting; probes that each run into their 1 s timeout can stretch
// it to about 90 s.
constexpr int kProbes = 60;
constexpr auto kProbeGap = 500ms;
constexpr auto kProbeTimeout = 1s;

struct WhisperEngine {
  EngineState state;  // its mutex also guards stateText and failed
  std::string stateText;
  bool failed = false;  // the last installation failed; cleared by the next installation or start
  EngineTasks tasks;
};
WhisperEngine& engine() { return part<WhisperEngine>(); }

std::filesystem::path whisperFolder() { return programFolder() / "whisper"; }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Cuts after the last separator of either kind, so it serves addresses and Windows paths alike:
// "a/b\c.bin" gives "c.bin", a bare name comes back unchanged, and a trailing separator gives an
// empty string.
std::string lastElement(std::string_view path) {
  auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// Sets the progress and the state text under one lock, so whisperStatus never sees the step of one
// with the numbers of another. It takes the mutex itself; the caller must not hold it.
void setProgress(std::string_view step, std::int64_t done, std::int64_t total) {
  auto& e = engine();
  std::lock_guard lock(e.state.mutex);
  e.state.progress = {std::string(step), done, total};
  e.stateText = std::string(step);
}

// The folder named in the text is the one whisperExe searches, so a build unpacked there by hand
// is found without an installation.
std::string manualInstall(const std::string& error) {
  return error + ". Manual install: download whisper-bin-x64.zip from " + downloadTable().WhisperReleasePage +
         " (v1.8.2 has it) and unzip it into " + (whisperFolder() / "bin").string();
}

// Downloads, stops the old server, unpacks and then checks for the executable. The download comes
// first so that a failed one leaves the running server alone.
Result<void> fetchBuild(bool gpu) {
  auto& table = downloadTable();
  setProgress("finding a whisper.cpp release with a Windows build", 0, 0);
  ReleaseAsset asset = whisperAssetURL(gpu);
  auto progress = [](std::string_view label, std::int64_t done, std::int64_t total) {
    setProgress(label, done, total);
  };
  std::filesystem::path archive = whisperFolder() / asset.Name;
  auto fetched = downloadP(asset.URL, archive, "downloading " + asset.Name, asset.SHA256, progress);
  if (!fetched) {
    // When the failed file was already the pinned CPU build, a second try would only ask for the
    // same address again.
    if (asset.URL == table.WhisperCPU.URL) return fail(manualInstall(fetched.error().message));
    logf("whisper: {}; trying the pinned v1.8.2 build", fetched.error().message);
    // The second try takes the CPU build for a GPU request too.
    asset = {"whisper-bin-x64.zip", table.WhisperCPU.URL, table.WhisperCPU.SHA256};
    archive = whisperFolder() / asset.Name;
    fetched = downloadP(asset.URL, archive, "downloading whisper-bin-x64.zip (v1.8.2)", asset.SHA256, progress);
    if (!fetched) return fail(manualInstall(fetched.error().message));
  }
  setProgress("unpacking " + asset.Name, 0, 0);
  // Windows doesn't let the file of a running program be overwritten, and the new build goes into
  // the folder the old server runs from.
  stopWhisper();
  auto unpacked = unzip(archive, whisperFolder() / "bin");
  std::error_code ec;
  // The archive goes whether or not unpacking worked, which is why the result is kept and only
  // examined afterwards. A failed removal is ignored.
  std::filesystem::remove(archive, ec);
  TRY(std::move(unpacked));
  // An archive can unpack without an error and still hold no server under the expected name.
  if (whisperExe().empty())
    return fail(asset.Name + " has no " + platform::executableName("whisper-server") +
                " (the release layout changed?)");
  return {};
}

// Does only what is missing: the build and the model are checked separately, so choosing another
// model with a build in place downloads just the model. storedGpu is the setting from before this
// request was saved.
Result<void> doInstallWhisper(bool gpu, bool storedGpu) {
  std::error_code ec;
  std::filesystem::create_directories(whisperFolder() / "bin", ec);
  std::filesystem::create_directories(whisperFolder() / "models", ec);
  // A changed GPU choice fetches the other build.
  if (whisperExe().empty() || gpu != storedGpu) TRY(fetchBuild(gpu));
  const std::filesystem::path model = whisperModelPath();
  // Existence is tested first because file_size reports an error as the largest possible value,
  // which would pass for a model that is big enough.
  if (!std::filesystem::exists(model, ec) || std::filesystem::file_size(model, ec) < kModelMinimum) {
    const std::string file = model.filename().string();
    std::string digest;
    // A name that isn't in the table, like a row without a digest, leaves digest empty.
    for (const auto& m : whisperModels())
      if (m.File == file) digest = m.SHA256;
    TRY(downloadP(
        downloadTable().WhisperModels + file, model, "downloading the " + file + " model", digest,
        [](std::string_view label, std::int64_t done, std::int64_t total) { setProgress(label, done, total); }));
  }
  setProgress("installed", 1, 1);
  logf("local Whisper installed: {} + {}", whisperExe().string(), model.string());
  return {};
}

// Reads a release leniently: a missing or malformed asset list gives an empty vector, and entries
// that aren't objects are passed over.
std::vector<ReleaseAsset> assetsOf(const Json& release) {
  std::vector<ReleaseAsset> out;
  if (!release.contains("assets") || !release["assets"].is_array()) return out;
  for (const auto& a : release["assets"]) {
    if (!a.is_object()) continue;
    ReleaseAsset asset;
    asset.Name = a.value("name", "");
    asset.URL = a.value("browser_download_url", "");
    std::string digest = a.contains("digest") && a["digest"].is_string() ? a["digest"].get<std::string>() : "";
    // The prefix is 7 characters long: "sha256:AB12" becomes "ab12". A digest of another kind
    // leaves SHA256 empty, and whisperAssetURL then won't take the asset from the list.
    if (digest.starts_with("sha256:")) asset.SHA256 = lowerAscii(digest.substr(7));
    out.push_back(std::move(asset));
  }
  return out;
}

}  // namespace

// File is both the end of the download address and the name on disk, so it must match the
// published file exactly.
const std::vector<WhisperModel>& whisperModels() {
  static const std::vector<WhisperModel> models = {
      {"ggml-tiny.en.bin", "tiny.en: fastest, least accurate (English)", 75, ""},
      {"ggml-base.en.bin", "base.en: fast, good for short commands (English) - recommended", 142,
       "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002"},
      {"ggml-small.en.bin", "small.en: more accurate, slower (English)", 466, ""},
      {"ggml-base.bin", "base: multilingual", 142, ""},
      {"ggml-small.bin", "small: multilingual, more accurate", 466, ""},
      {"ggml-large-v3-turbo-q5_0.bin", "large-v3-turbo (q5): best accuracy, needs a fast CPU or the GPU build", 547,
       ""},
  };
  return models;
}

// Filters once, then tries ever looser tests, each over the candidates in list order. With
// "whisper-blas-bin-x64.zip" and "whisper-cublas-12.4.0-bin-x64.zip", a GPU request takes the
// second and a CPU request the first, through the last test. The candidates point into assets, so
// the result is copied out.
std::optional<ReleaseAsset> pickWhisperAsset(const std::vector<ReleaseAsset>& assets, bool gpu) {
  std::vector<const ReleaseAsset*> candidates;
  for (const auto& a : assets) {
    std::string name = lowerAscii(a.Name);
    if (name.ends_with(".zip") && contains(name, "x64") && contains(name, "bin")) candidates.push_back(&a);
  }
  auto first = [&](auto test) -> const ReleaseAsset* {
    for (const auto* a : candidates)
      if (test(lowerAscii(a->Name))) return a;
    return nullptr;
  };
  const ReleaseAsset* taken = nullptr;
  if (gpu) {
    taken = first([](const std::string& n) { return contains(n, "cublas-12"); });
    if (!taken) taken = first([](const std::string& n) { return contains(n, "cublas"); });
  }
  // A GPU request without any "cublas" candidate also arrives here and gets a CPU build.
  if (!taken) taken = first([](const std::string& n) { return n == "whisper-bin-x64.zip"; });
  if (!taken) taken = first([](const std::string& n) { return !contains(n, "cublas") && !contains(n, "arm"); });
  if (!taken) return std::nullopt;
  return *taken;
}

// Has no failure result: a failed request, another status, unreadable JSON or a list without a
// fitting build all end at the pinned file.
ReleaseAsset whisperAssetURL(bool gpu) {
  const auto& table = downloadTable();
  platform::HttpRequest request;
  request.url = table.WhisperReleases + "?per_page=30";
  request.headers = {{"Accept", "application/vnd.github+json"}, {"User-Agent", std::string(kUserAgent)}};
  request.timeout = 20s;
  request.stop = Program::current().stopToken();
  auto answer = platform::httpSend(request);
  if (answer && answer->status == 200) {
    auto list = parseJsonText(answer->body, TextAfter::Ignored);
    if (list && list->is_array()) {
      for (const auto& release : *list) {
        if (!release.is_object() || release.value("draft", false) || release.value("prerelease", false)) continue;
        auto picked = pickWhisperAsset(assetsOf(release), gpu);
        // A release without a fitting build sends the search on to the next one in the list.
        if (!picked) continue;
        // A build runs only with its digest known.
        if (picked->SHA256.empty()) {
          logf("whisper.cpp {}: {} has no published digest; using the pinned v1.8.2 build",
               release.value("tag_name", ""), picked->Name);
          // Ends the whole search, so no later release is tried and the pinned build is used.
          break;
        }
        logf("whisper.cpp {}: {}", release.value("tag_name", ""), picked->Name);
        return *picked;
      }
    }
  }
  const PinnedFile& pinned = gpu ? table.WhisperGPU : table.WhisperCPU;
  std::string name = lastElement(pinned.URL);
  logf("whisper.cpp: GitHub's release list wasn't usable; using the pinned v1.8.2 {}", name);
  return {name, pinned.URL, pinned.SHA256};
}

// Searches the disk on each call, so a build added or deleted by hand counts at once.
std::filesystem::path whisperExe() {
  return firstFileNamed(whisperFolder() / "bin", platform::executableName("whisper-server"), NameCase::Ignored);
}

std::filesystem::path whisperModelPath() { return whisperFolder() / "models" / lastElement(C()->WhisperModel); }

bool whisperInstalled() {
  if (whisperExe().empty()) return false;
  std::error_code ec;
  auto size = std::filesystem::file_size(whisperModelPath(), ec);
  // The error code must be tested too, since the size returned with an error is huge.
  return !ec && size > kModelMinimum;
}

std::string whisperURL() { return loopbackURL(C()->WhisperPort, kDefaultPort); }

// The disk is searched before the mutex is taken, so a slow search doesn't hold up the installer
// or a start.
Json whisperStatus() {
  auto config = C();
  auto& e = engine();
  const std::filesystem::path exe = whisperExe();
  const bool installed = whisperInstalled();
  std::lock_guard lock(e.state.mutex);
  const bool running = e.state.runningLocked();
  // The order decides: an installation's current step hides a server that still runs, and a
  // running server hides an earlier failed installation.
  std::string state = e.state.installing ? e.stateText
                      : running          ? "running"
                      : e.failed         ? "install failed"
                      : installed        ? "installed, not running"
                      : !exe.empty()     ? "server installed, model missing"
                                         : "not installed";
  const auto& p = e.state.progress;
  Json progress = toJson(p);
  // Multiplied before the integer division: 30 of 120 gives 3000 / 120 = 25, where 30 / 120 would
  // give 0. An unknown total gives 0.
  progress["pct"] = p.Total > 0 ? p.Done * 100 / p.Total : 0;
  std::int64_t uptime =
      running ? std::chrono::duration_cast<std::chrono::seconds>(clock().steadyNow() - e.state.startedAt).count() : 0;
  return Json{{"state", state},
              {"running", running},
              {"installing", e.state.installing},
              {"error", e.state.lastError},
              {"progress", progress},
              {"exe", exe.string()},
              {"model", whisperModelPath().string()},
              {"url", whisperURL() + "/v1"},
              {"auto_start", config->WhisperAutoStart},
              {"models", toJson(whisperModels())},
              {"selected_model", config->WhisperModel},
              {"gpu", config->WhisperGpu},
              {"in_use", config->STTProvider == kLocalWhisperID},
              {"windows", true},
              {"uptime_s", uptime}};
}

// Returns once the background task is started. Later errors show up in the status and, for a
// failed installation, as a published event.
Result<void> installWhisper(const std::string& model, bool gpu) {
  auto& e = engine();
  {
    std::lock_guard lock(e.state.mutex);
    // Tested and set under the same lock, so of two simultaneous requests only one goes on.
    if (e.state.installing) return fail("already installing");
    e.state.installing = true;
    e.state.lastError.clear();
    e.state.exits = 0;
    e.failed = false;
  }
  // Read before the settings are updated; afterwards the two values would agree and a changed GPU
  // choice wouldn't fetch the other build.
  const bool storedGpu = C()->WhisperGpu;
  if (!model.empty())
    (void)updateConfig([&](Config& c) {
      c.WhisperModel = lastElement(model);
      c.WhisperGpu = gpu;
    });
  e.tasks.start("installWhisper", [gpu, storedGpu](std::stop_token) {
    auto& e = engine();
    auto installed = doInstallWhisper(gpu, storedGpu);
    if (!installed) {
      {
        // The flag, the message and the failure mark change together, so the status passes
        // straight from the last step to "install failed". The lock ends before the event is
        // published.
        std::lock_guard lock(e.state.mutex);
        e.state.installing = false;
        e.state.lastError = installed.error().message;
        e.failed = true;
      }
      logf("Whisper install failed: {}", installed.error().message);
      publish("system", "", "Whisper install failed: " + installed.error().message);
      return;
    }
    (void)updateConfig([](Config& c) {
      // Changed only after everything is on disk, so a failed installation leaves the earlier
      // speech provider selected.
      c.WhisperAutoStart = true;
      c.STTProvider = std::string(kLocalWhisperID);
    });
    // Still installing while the server is started again: a supervisor pass in between would start a
    // second server that nobody tracks and that keeps the port.
    stopWhisper();
    // startWhisper locks the mutex itself, so the lock is taken only after it returns. A failed
    // start is recorded in lastError but doesn't count as a failed installation.
    auto started = startWhisper();
    std::lock_guard lock(e.state.mutex);
    e.state.installing = false;
    if (!started) e.state.lastError = started.error().message;
  });
  return {};
}

// Blocks until the server answers, its process ends, the probes run out or the program stops, so
// it belongs on a background thread.
Result<void> startWhisper() {
  const std::filesystem::path exe = whisperExe();
  if (exe.empty()) return fail("whisper-server isn't installed (Whisper page > Install)");
  const std::filesystem::path model = whisperModelPath();
  std::error_code ec;
  if (!std::filesystem::exists(model, ec)) return fail("the model " + model.filename().string() + " isn't downloaded");
  // Half the logical processors, kept within 2 to 8: 6 gives 3, 32 gives 8, and an unknown count
  // of 0 gives 2.
  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency() / 2), 2, 8);
  auto config = C();
  // Must come to the same port as whisperURL, where the probes below are sent.
  const std::int64_t port = config->WhisperPort > 0 ? config->WhisperPort : kDefaultPort;
  auto& e = engine();
  {
    std::lock_guard lock(e.state.mutex);
    e.failed = false;
  }
  ServerLaunch launch;
  launch.program = exe;
  // The inference path has to fit the address ending in "/v1" that whisperStatus reports.
  launch.arguments = {"-m",     model.string(),         "--host",           "127.0.0.1",
                      "--port", std::to_string(port),   "--inference-path", "/v1/audio/transcriptions",
                      "-t",     std::to_string(threads)};
  launch.folder = exe.parent_path();
  launch.log = whisperFolder() / "server.log";
  launch.stoppedText = "whisper-server stopped";
  launch.quickExit = kQuickExit;
  TRY(startServer(e.state, e.tasks, launch));
  std::shared_ptr<platform::Child> child;
  {
    std::lock_guard lock(e.state.mutex);
    // The shared pointer keeps this child valid for the probes even if the engine's current child
    // is replaced meanwhile.
    child = e.state.current;
  }
  const std::string url = whisperURL();
  for (int i = 0; i < kProbes; ++i) {
    if (!clock().sleepFor(kProbeGap, Program::current().stopToken())) break;
    platform::HttpRequest probe;
    probe.url = url + "/";
    probe.timeout = kProbeTimeout;
    probe.stop = Program::current().stopToken();
    // Any HTTP answer will do, whatever its status, since it proves that the server is listening.
    if (platform::httpSend(probe)) {
      logf("local Whisper running on {} ({})", url, model.filename().string());
      publish("system", "", "Local Whisper speech-to-text is running");
      return {};
    }
    // A process that has ended won't answer any more, so the remaining probes are skipped.
    if (child && child->ended()) break;
  }
  return fail("whisper-server didn't start; see whisper\\server.log");
}

void stopWhisper() { stopServer(engine().state); }

std::vector<std::thread::id> whisperTaskThreads() { return engine().tasks.runningThreads(); }

void resetWhisperExits() {
  auto& e = engine();
  std::lock_guard lock(e.state.mutex);
  e.state.exits = 0;
}

// The wanted test reads the settings on each call, so switching whisper_auto_start takes effect
// without restarting the supervisor.
void runWhisper(std::stop_token stop) {
  if (!clock().sleepFor(2s, stop)) return;
  // Started on its own only when the settings ask; never stopped from here.
  EngineWatch watch{
      .name = "local Whisper",
      .wanted = [] { return C()->WhisperAutoStart; },
      .installed = whisperInstalled,
      .start = startWhisper,
  };
  superviseEngine(engine().state, watch, stop);
}

}  // namespace corvane::speech
