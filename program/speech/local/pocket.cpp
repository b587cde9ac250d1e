// Pocket TTS's server: the installation through uv, the repair step, starting and stopping the server,
// the supervisor, the status object and the dashboard's routes.
#include "program/speech/local/pocket.h"

#include <fstream>

#include <fmt/format.h>

#include "platform/child_process.h"
#include "platform/files.h"
#include "program/assets/embedded.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/config/providers.h"
#include "program/speech/local/pocket_state.h"
#include "program/speech/local/transfer.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

constexpr int kDefaultPort = 8891;
constexpr std::string_view kCheck =
    "import torch;from pocket_tts import TTSModel;m=TTSModel.load_model();m.get_state_for_audio_prompt('alba');"
    "print('ok',torch.__version__,m.sample_rate)";

std::filesystem::path uvIn(const std::filesystem::path& engine) {
  return engine / "uv" / platform::executableName("uv");
}

int threadsOf(const Config& c) { return c.PocketttsThreads > 0 ? static_cast<int>(c.PocketttsThreads) : 2; }

// The Pocket TTS server's own environment, which the installation's check shares.
std::vector<std::pair<std::string, std::string>> serverEnvironment(const Config& c) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"HF_HOME", (pocketFolder() / "hf").string()}, {"PYTHONUNBUFFERED", "1"}, {"PYTHONIOENCODING", "utf-8"}};
  if (std::string token(trimSpace(c.HFToken)); !token.empty()) env.emplace_back("HF_TOKEN", token);
  return env;
}

std::string joined(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::string line = program.string();
  for (const auto& a : args) line += " " + a;
  return line;
}

Result<void> doInstallPocket() {
  const std::filesystem::path folder = pocketFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path log = folder / "install.log";
  { std::ofstream fresh(log, std::ios::binary | std::ios::trunc); }
  const std::filesystem::path uv = pocketUV();
  TRY(fetchUV(uv, uv.parent_path().parent_path(), setPocketProgress));
  auto env = installEnvironment(folder);
  for (auto& v : serverEnvironment(*C())) env.push_back(std::move(v));
  const std::string python = pocketPython().string();
  auto step = [&](std::string text, const std::filesystem::path& program, std::vector<std::string> args) {
    InstallStep run{std::move(text), program, args, folder, env, log, joined(program, args)};
    return runInstallStep(run, setPocketProgress);
  };
  if (!std::filesystem::exists(pocketPython(), ec))
    TRY(step("Getting Python 3.12", uv, {"venv", "--python", "3.12", (folder / "venv").string()}));
  const std::string torchStep = "Installing PyTorch (CPU) and Pocket-TTS (about 1 GB)";
  if (!step(torchStep, uv,
            {"pip", "install", "--python", python, "--torch-backend", "cpu", "pocket-tts", "numpy", "soundfile"})) {
    // Torch from the CPU index alone, everything else from the default one: no index may stand in for
    // another's packages.
    TRY(step(torchStep, uv,
             {"pip", "install", "--python", python, "torch", "--index-url", downloadTable().TorchCPUIndex}));
    TRY(step(torchStep, uv, {"pip", "install", "--python", python, "pocket-tts", "numpy", "soundfile"}));
  }
  std::string output = TRY(step("Downloading the Pocket-TTS model", pocketPython(), {"-c", std::string(kCheck)}));
  if (output.find("ok ") == std::string::npos)
    return fail("Pocket-TTS didn't load: " + truncate(lastLines(output, 4), 400));
  std::string last = lastLines(output, 1);
  TRY(platform::writeFileAtomic(folder / "installed.ok", std::string(trimSpace(last)) + "\n"));
  logf("Pocket-TTS installed: {}", trimSpace(last));
  return {};
}

}  // namespace

PocketEngine& pocketEngine() { return part<PocketEngine>(); }

void setPocketProgress(std::string_view step, std::int64_t done, std::int64_t total) {
  auto& e = pocketEngine();
  std::lock_guard lock(e.state.mutex);
  e.state.progress = {std::string(step), done, total};
}

std::filesystem::path pocketFolder() { return programFolder() / "pockettts"; }
std::filesystem::path pocketPython() { return platform::venvPython(pocketFolder() / "venv"); }

std::filesystem::path pocketUV() {
  std::error_code ec;
  std::filesystem::path qwen = uvIn(programFolder() / "qwen3tts");
  return std::filesystem::exists(qwen, ec) ? qwen : uvIn(pocketFolder());
}

std::string pocketURL() { return loopbackURL(C()->PocketttsPort, kDefaultPort); }

bool pocketInstalled() {
  std::error_code ec;
  return std::filesystem::exists(pocketFolder() / "installed.ok", ec) && std::filesystem::exists(pocketPython(), ec);
}

std::optional<Json> pocketHealth() { return serverHealth(pocketURL(), serverToken(pocketEngine().state)); }

Result<void> installPocket() {
  auto& e = pocketEngine();
  return installEngine(e.state, e.tasks,
                       {.task = "installPocket",
                        .busy = "already setting up",
                        .what = "Pocket-TTS setup",
                        .done = "Pocket-TTS is set up",
                        .fresh = true},
                       doInstallPocket);
}

void pocketRepair() {
  const std::filesystem::path folder = pocketFolder();
  std::error_code ec;
  if (std::filesystem::exists(folder / "soundfile.ok", ec) || !std::filesystem::exists(pocketUV(), ec)) return;
  InstallStep run{"Adding soundfile to Pocket-TTS",
                  pocketUV(),
                  {"pip", "install", "--python", pocketPython().string(), "soundfile"},
                  folder,
                  installEnvironment(folder),
                  folder / "install.log",
                  "repair: uv pip install soundfile"};
  auto repaired = runInstallStep(run, setPocketProgress);
  if (repaired) {
    (void)platform::writeFileAtomic(folder / "soundfile.ok", "ok\n");
    logf("Pocket-TTS: soundfile added");
  } else {
    logf("Pocket-TTS: adding soundfile failed: {}", truncate(repaired.error().message, 300));
  }
  setPocketProgress("", 0, 0);
}

Result<void> startPocket() {
  pocketRepair();
  const std::filesystem::path folder = pocketFolder();
  auto script = assets::embeddedFile("speech/pockettts_server.py");
  if (!script) return fail("the Pocket-TTS server script isn't built into this program");
  TRY(platform::writeFileAtomic(folder / "server.py", *script));
  auto config = C();
  const int threads = threadsOf(*config);
  const std::int64_t port = config->PocketttsPort > 0 ? config->PocketttsPort : kDefaultPort;
  ServerLaunch launch;
  launch.program = pocketPython();
  launch.arguments = {(folder / "server.py").string(), "--port", std::to_string(port), "--threads",
                      std::to_string(threads)};
  launch.folder = folder;
  launch.environment = serverEnvironment(*config);
  launch.log = folder / "server.log";
  launch.stoppedText = "the Pocket-TTS server stopped";
  auto& e = pocketEngine();
  TRY(startServer(e.state, e.tasks, launch));
  logf("Pocket-TTS starting on {} ({} CPU threads)", pocketURL(), threads);
  return {};
}

void stopPocket() { stopServer(pocketEngine().state); }

void runPocket(std::stop_token stop) {
  if (!clock().sleepFor(3s, stop)) return;
  loadPocketPitch();
  EngineWatch watch{
      .name = "Pocket-TTS",
      .wanted = [] { return C()->TTSEngine == "pockettts"; },
      .installed = pocketInstalled,
      .start = startPocket,
      .stop = stopPocket,
      // Set up on its own once it is picked, unless a set-up or the server already failed.
      .beforeStart =
          [](const EnginePass& pass) {
            if (pass.wanted && !pass.installed && !pass.installing && pass.exits == 0 && pass.lastError.empty())
              (void)installPocket();
          },
      .afterPass =
          [](const EnginePass& pass) {
            bool cloning = false;
            if (pass.wanted && pass.installed && pass.running) {
              auto health = pocketHealth();
              cloning = healthSays(health, "ready") && healthSays(health, "cloning");
            }
            {
              auto& e = pocketEngine();
              std::lock_guard lock(e.state.mutex);
              e.cloning = cloning;
            }
            if (pass.wanted && pass.installed && pass.running) measurePocketVoices();
          },
  };
  superviseEngine(pocketEngine().state, watch, stop);
}

Json pocketStatus() {
  auto config = C();
  auto& e = pocketEngine();
  const bool installed = pocketInstalled();
  const std::size_t library = pocketLibrary().size();
  Json out;
  bool installing, running;
  {
    std::lock_guard lock(e.state.mutex);
    installing = e.state.installing;
    running = e.state.runningLocked();
    out = Json{{"installed", installed},
               {"installing", installing},
               {"running", running},
               {"error", e.state.lastError},
               {"progress", toJson(e.state.progress)},
               {"url", pocketURL()},
               {"windows", true},
               {"clone", config->PocketttsClone},
               {"threads", config->PocketttsThreads},
               {"measuring", e.measuring},
               {"voices_measured", e.pitch.size()},
               {"has_token", !trimSpace(config->HFToken).empty()},
               {"harvest", config->HarvestSamples},
               {"library", library}};
  }
  const bool ready = addServerHealth(out, pocketHealth());
  out["state"] = installing  ? "setting up"
                 : ready     ? "ready"
                 : running   ? "loading the model"
                 : installed ? "installed (starts when Pocket-TTS is the voice engine)"
                             : "not installed";
  return out;
}

Result<void> pocketInstallRoute() {
  auto& e = pocketEngine();
  {
    std::lock_guard lock(e.state.mutex);
    if (!e.state.installing) {
      e.state.lastError.clear();
      e.state.exits = 0;
    }
  }
  return installPocket();
}

void pocketSettings(std::optional<bool> clone, std::optional<std::int64_t> threads, std::optional<std::string> token) {
  auto before = C();
  (void)updateConfig([&](Config& c) {
    if (token && token->find(kMaskedKeyMark) == std::string::npos) c.HFToken = std::string(trimSpace(*token));
    if (clone) c.PocketttsClone = *clone;
    if (threads && *threads >= 1 && *threads <= 16) c.PocketttsThreads = *threads;
  });
  auto after = C();
  if (after->PocketttsThreads != before->PocketttsThreads || after->HFToken != before->HFToken) {
    stopPocket();
    auto& e = pocketEngine();
    std::lock_guard lock(e.state.mutex);
    e.state.exits = 0;
  }
}

void pocketRestart() {
  stopPocket();
  auto& e = pocketEngine();
  std::lock_guard lock(e.state.mutex);
  e.state.exits = 0;
  e.state.lastError.clear();
}

}  // namespace corvane::speech
