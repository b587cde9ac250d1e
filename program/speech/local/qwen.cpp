#include "program/speech/local/qwen.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/assets/embedded.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/speech/local/engine_server.h"
#include "program/speech/local/refclip.h"
#include "program/speech/local/stt.h"
#include "program/speech/local/transfer.h"
#include "program/speech/voices_port.h"
#include "program/speech/wav.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

constexpr int kDefaultPort = 8890;
constexpr std::string_view kGPUCheck =
    "import torch,sys;print(torch.__version__, torch.cuda.is_available(), torch.cuda.get_device_name(0) if "
    "torch.cuda.is_available() else '')";

struct QwenEngine {
  EngineState state;                   // its mutex also guards transcribing
  std::set<std::string> transcribing;  // clip names whose transcript is being made
  EngineTasks tasks;
};
QwenEngine& engine() { return part<QwenEngine>(); }

void setProgress(std::string_view step, std::int64_t done, std::int64_t total) {
  auto& e = engine();
  std::lock_guard lock(e.state.mutex);
  e.state.progress = {std::string(step), done, total};
}

std::string uvLine(const std::vector<std::string>& args) {
  std::string line = "uv";
  for (const auto& a : args) line += " " + a;
  return line;
}

Result<void> doInstallQwen() {
  const std::filesystem::path folder = qwenFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path log = folder / "install.log";
  { std::ofstream fresh(log, std::ios::binary | std::ios::trunc); }
  TRY(fetchUV(qwenUV(), folder, setProgress));
  const auto env = installEnvironment(folder);
  const std::string python = qwenPython().string();
  auto uv = [&](std::string step, std::vector<std::string> args) {
    InstallStep run{std::move(step), qwenUV(), args, folder, env, log, uvLine(args)};
    return runInstallStep(run, setProgress);
  };
  if (!std::filesystem::exists(qwenPython(), ec))
    TRY(uv("Getting Python 3.12", {"venv", "--python", "3.12", (folder / "venv").string()}));
  auto gpu =
      uv("Installing PyTorch for your GPU and Qwen3-TTS (several GB, takes a while)",
         {"pip", "install", "--python", python, "--torch-backend", "auto", "torch", "qwen-tts", "soundfile", "numpy"});
  if (!gpu) {
    if (!uv("Installing PyTorch (CUDA 12.8)",
            {"pip", "install", "--python", python, "torch", "--index-url", downloadTable().TorchCUDA128Index}))
      return std::unexpected(gpu.error());
    TRY(uv("Installing Qwen3-TTS", {"pip", "install", "--python", python, "qwen-tts", "soundfile", "numpy"}));
  }
  setProgress("Checking the GPU", 0, 0);
  InstallStep check{"Checking the GPU", qwenPython(), {"-c", std::string(kGPUCheck)}, folder, {}, log, "GPU check"};
  StepOutcome checked = runStep(check, nullptr);
  std::string output(trimSpace(checked.output));
  // What Python printed says why the import failed; a check that never started has only its start error.
  if (!checked.failure.empty())
    return fail("PyTorch didn't load: " + truncate(output.empty() ? checked.failure : output, 400));
  if (output.find("True") == std::string::npos)
    return fail("PyTorch is installed but doesn't see an NVIDIA GPU (" + output +
                "). Qwen3-TTS needs one; update the NVIDIA driver and install again");
  TRY(platform::writeFileAtomic(folder / "installed.ok", output + "\n"));
  logf("Qwen3-TTS installed: {}", output);
  return {};
}

// Writes the transcript of one clip; a clip that cannot be read or a transcript that did not come out
// takes the name out of the set again, so that a later line asks once more.
void transcribeClip(std::filesystem::path clip, std::string name) {
  auto forget = [&name] {
    auto& e = engine();
    std::lock_guard lock(e.state.mutex);
    e.transcribing.erase(name);
  };
  auto bytes = platform::readWholeFile(clip);
  auto audio = bytes ? parseWAV(*bytes) : Result<PCM>(std::unexpected(Error{"can't read " + clip.string()}));
  if (!audio) {
    logf("Qwen3-TTS: the reference {} can't be transcribed: {}", clip.filename().string(), audio.error().message);
    return forget();
  }
  auto text = transcribeHint(portOf<VoicesPort>()->resample(*audio, 16000), "");
  std::string words = text ? std::string(trimSpace(*text)) : std::string();
  if (words.size() <= 3) return forget();
  std::filesystem::path transcript = clip;
  transcript.replace_extension(".txt");
  if (auto written = platform::writeFileAtomic(transcript, words + "\n"); !written) forget();
}

}  // namespace

std::filesystem::path qwenFolder() { return programFolder() / "qwen3tts"; }
std::filesystem::path qwenPython() { return platform::venvPython(qwenFolder() / "venv"); }
std::filesystem::path qwenUV() { return qwenFolder() / "uv" / platform::executableName("uv"); }
std::string qwenURL() { return loopbackURL(C()->Qwen3ttsPort, kDefaultPort); }

std::string qwenModelID() {
  return C()->Qwen3ttsModel.find("1.7") != std::string::npos ? "Qwen/Qwen3-TTS-12Hz-1.7B-Base"
                                                             : "Qwen/Qwen3-TTS-12Hz-0.6B-Base";
}

bool qwenInstalled() {
  std::error_code ec;
  return std::filesystem::exists(qwenFolder() / "installed.ok", ec) && std::filesystem::exists(qwenPython(), ec);
}

std::vector<std::string> qwenRefFiles(const std::string& key) { return referenceFiles(key); }

Result<QwenReference> qwenReference(const std::string& key) {
  auto files = qwenRefFiles(key);
  if (files.empty()) return fail("no reference recording for " + key);
  std::filesystem::path clip = TRY(referenceClip(files, qwenFolder() / "refs"));
  std::filesystem::path transcript = clip;
  transcript.replace_extension(".txt");
  if (auto text = platform::readWholeFile(transcript)) return QwenReference{clip, std::string(trimSpace(*text))};
  auto& e = engine();
  const std::string name = clip.stem().string();
  bool fresh;
  {
    std::lock_guard lock(e.state.mutex);
    fresh = e.transcribing.insert(name).second;
  }
  if (fresh) e.tasks.start("transcribeReference", [clip, name](std::stop_token) { transcribeClip(clip, name); });
  return QwenReference{clip, ""};
}

std::string qwenFirstReference() {
  const std::filesystem::path voices = programFolder() / "voices";
  std::error_code ec;
  std::vector<std::filesystem::path> own, game;
  for (const auto& entry : std::filesystem::directory_iterator(voices / "npc", ec))
    if (entry.path().extension() == ".wav") own.push_back(entry.path());
  std::sort(own.begin(), own.end());
  if (!own.empty()) return "npc:" + own.front().stem().string();
  for (const auto& entry : std::filesystem::directory_iterator(voices / "game", ec))
    if (entry.is_directory(ec)) game.push_back(entry.path());
  std::sort(game.begin(), game.end());
  for (const auto& folder : game)
    if (!qwenRefFiles("game:" + folder.filename().string()).empty()) return "game:" + folder.filename().string();
  return {};
}

Result<PCM> qwenSpeech(const std::string& text, const std::string& key) {
  QwenReference reference = TRY(qwenReference(key));
  std::string language(trimSpace(C()->Qwen3ttsLanguage));
  if (language.empty()) language = "English";
  Json body{{"text", text},
            {"ref_audio", reference.Clip.string()},
            {"ref_text", reference.Transcript},
            {"language", language},
            {"key", key}};
  auto answer = postToServer(qwenURL() + "/clone", body, serverToken(engine().state));
  if (!answer) {
    if (qwenInstalled()) return fail("the Qwen3-TTS server isn't answering yet: " + answer.error().message);
    return fail("Qwen3-TTS isn't installed (Voices page > Qwen3-TTS > Install)");
  }
  if (answer->bodyCut) return fail("Qwen3-TTS's answer is larger than 64 MB");
  if (answer->status == 200) return parseWAV(answer->body);
  std::string error = serverErrorText(answer->body);
  return fail(
      fmt::format("Qwen3-TTS HTTP {}: {}", answer->status, error.empty() ? truncate(answer->body, 200) : error));
}

std::optional<Json> qwenHealth() { return serverHealth(qwenURL(), serverToken(engine().state)); }

Json qwenStatus() {
  auto& e = engine();
  const bool installed = qwenInstalled();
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
               {"url", qwenURL()},
               {"windows", true},
               {"model", qwenModelID()}};
  }
  const bool ready = addServerHealth(out, qwenHealth());
  out["state"] = installing  ? "installing"
                 : ready     ? "ready"
                 : running   ? "loading the model (the first start downloads it)"
                 : installed ? "installed (starts when Qwen3-TTS is the voice engine)"
                             : "not installed";
  return out;
}

Result<void> installQwen() {
  auto& e = engine();
  return installEngine(e.state, e.tasks,
                       {.task = "installQwen",
                        .busy = "already installing",
                        .what = "Qwen3-TTS install",
                        .done = "Qwen3-TTS is installed"},
                       doInstallQwen);
}

Result<void> startQwen() {
  const std::filesystem::path folder = qwenFolder();
  auto script = assets::embeddedFile("speech/qwen3tts_server.py");
  if (!script) return fail("the Qwen3-TTS server script isn't built into this program");
  TRY(platform::writeFileAtomic(folder / "server.py", *script));
  auto config = C();
  const std::int64_t port = config->Qwen3ttsPort > 0 ? config->Qwen3ttsPort : kDefaultPort;
  ServerLaunch launch;
  launch.program = qwenPython();
  launch.arguments = {(folder / "server.py").string(), "--port", std::to_string(port), "--model", qwenModelID()};
  launch.folder = folder;
  launch.environment = {
      {"HF_HOME", (folder / "hf").string()}, {"PYTHONUNBUFFERED", "1"}, {"PYTHONIOENCODING", "utf-8"}};
  launch.log = folder / "server.log";
  launch.stoppedText = "the Qwen3-TTS server stopped";
  auto& e = engine();
  TRY(startServer(e.state, e.tasks, launch));
  logf("Qwen3-TTS starting ({} on {})", qwenModelID(), qwenURL());
  return {};
}

void stopQwen() { stopServer(engine().state); }

void qwenResetExits(bool clearError) {
  auto& e = engine();
  std::lock_guard lock(e.state.mutex);
  e.state.exits = 0;
  if (clearError) e.state.lastError.clear();
}

void runQwen(std::stop_token stop) {
  if (!clock().sleepFor(3s, stop)) return;
  EngineWatch watch{
      .name = "Qwen3-TTS",
      .wanted = [] { return C()->TTSEngine == "qwen3tts"; },
      .installed = qwenInstalled,
      .start = startQwen,
      .stop = stopQwen,
  };
  superviseEngine(engine().state, watch, stop);
}

}  // namespace corvane::speech
