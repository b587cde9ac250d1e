/*
 * Installs the Piper text-to-speech program and its voice models under the program folder, chooses
 * voices for people, and turns text into PCM by starting the program once for each call. What is
 * installed is read from disk at every question; only a voice's parsed settings are cached. A
 * voice string ties the parts together: a model name, then optionally "#" and a speaker, then
 * optionally "|ls=" and a length scale. The pools and the accent choice build such strings, and
 * the speech call takes them apart. An install runs as a background task, one at a time, and
 * shares its flag, progress and last error with the status under one lock.
 */
#include "program/speech/local/piper.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "platform/child_process.h"
#include "platform/files.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/npcs/npc.h"
#include "program/speech/engine_http.h"
#include "program/speech/local/engine_server.h"
#include "program/speech/local/transfer.h"
#include "program/speech/local/unzip.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

// 1 MiB (1,048,576 bytes). A model file of this size or smaller doesn't count as downloaded, so
// the next install fetches it again.
constexpr std::uintmax_t kModelMinimum = 1u << 20;
constexpr std::string_view kArchive = "piper_windows_amd64.zip";

// Compared with the whole middle part of a voice name, so "hfc_male" matches only
// en_US-hfc_male-medium and the like. A model in neither this list nor the female one, such as
// libritts_r, stays out of both pools but can still be asked for by name.
constexpr std::array<std::string_view, 9> kMaleNames = {
    "ryan", "joe", "john", "bryce", "norman", "kusal", "hfc_male", "alan", "northern_english_male"};
constexpr std::array<std::string_view, 7> kFemaleNames = {
    "amy", "kristin", "hfc_female", "lessac", "ljspeech", "southern_english_female", "cori"};
// Installed when the caller names no voices. Each entry has to pass piperVoiceNameOK, or the
// install stops at it.
const std::vector<std::string> kStarter = {"en_US-ryan-medium", "en_US-joe-medium", "en_US-amy-medium",
                                           "en_US-kristin-medium", "en_US-l2arctic-medium"};
const std::vector<std::string> kMore = {"en_US-john-medium",
                                        "en_US-bryce-medium",
                                        "en_US-norman-medium",
                                        "en_US-kusal-medium",
                                        "en_US-hfc_male-medium",
                                        "en_US-hfc_female-medium",
                                        "en_US-lessac-medium",
                                        "en_US-ljspeech-medium",
                                        "en_US-libritts_r-medium",
                                        "en_GB-alan-medium",
                                        "en_GB-northern_english_male-medium",
                                        "en_GB-southern_english_female-low",
                                        "en_GB-cori-medium"};

struct AccentSpeakers {
  std::string_view accent;
  std::vector<std::string_view> male;
  std::vector<std::string_view> female;
};
// The speakers are those of the l2arctic model. The accent keys must be spelled as in accentWords,
// because piperAccentVoice joins the two tables by that text: a key found in only one of them
// gives no voice.
const std::vector<AccentSpeakers>& accentSpeakers() {  // in the order of the pools
  static const std::vector<AccentSpeakers> table = {
      {"latino", {"EBVS", "ERMS"}, {"MBMPS", "NJS"}},
      {"arab", {"ABA", "YBAA"}, {"SKA", "ZHAA"}},
      {"asian", {"BWC", "TXHC", "HKK", "YKWK", "HQTV", "TLV"}, {"LXC", "NCC", "HJK", "YDCK", "PNV", "THV"}},
      {"indian", {"ASI", "RRBI"}, {"SVBI", "TNI"}},
  };
  return table;
}

struct AccentWords {
  std::string_view accent;
  std::vector<std::string_view> words;
};
// The words are searched as lower-case substrings, so "puerto ric" finds both "Puerto Rico" and
// "Puerto Rican". The order matters: "south asian" also contains "asian", so the indian group has
// to come before the asian one.
const std::vector<AccentWords>& accentWords() {  // checked in this order
  static const std::vector<AccentWords> table = {
      {"latino",
       {"latino", "latina", "hispanic", "cuban", "mexican", "puerto ric", "dominican", "colombian", "venezuelan"}},
      {"arab", {"arab", "middle eastern", "lebanese", "syrian"}},
      {"indian", {"south asian", "indian", "pakistani", "bangladeshi"}},
      {"asian", {"east asian", "chinese", "korean", "vietnamese", "japanese", "filipino", "asian"}},
  };
  return table;
}

// The settings cache has a lock of its own, so a speech call that looks up a voice doesn't wait
// for the installer's lock. No code here holds both locks at once.
struct PiperState {
  std::mutex configMutex;  // guards configs
  std::map<std::string, PiperModelConfig> configs;
  std::mutex mutex;  // the installer lock: guards installing, lastError and progress
  bool installing = false;
  std::string lastError;
  EngineProgress progress;
  EngineTasks tasks;
};
PiperState& piper() { return part<PiperState>(); }

std::filesystem::path piperFolder() { return programFolder() / "piper"; }
std::filesystem::path voicesFolder() { return piperFolder() / "voices"; }

// Keeps empty parts, which piperVoiceNameOK relies on to refuse them: "en_US-joe-medium" gives
// three parts, "en_US--medium" gives three with an empty middle, and an empty string gives one
// empty part.
std::vector<std::string> splitDash(std::string_view voice) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    auto dash = voice.find('-', start);
    // At the last part dash is npos, so the count is huge and substr cuts it to the rest of the
    // string.
    parts.emplace_back(voice.substr(start, dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return parts;
}

std::string badVoice(std::string_view voice) {
  return fmt::format("{} isn't a piper voice name (like en_US-joe-medium)", quote(voice));
}

template <std::size_t N>
bool inSet(const std::array<std::string_view, N>& set, std::string_view name) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

// Takes the installer lock itself, and the mutex isn't recursive: a caller that already holds it
// would deadlock. The install task therefore downloads and unpacks without the lock.
void setProgress(std::string_view step, std::int64_t done, std::int64_t total) {
  auto& p = piper();
  std::lock_guard lock(p.mutex);
  p.progress = {std::string(step), done, total};
}

// Fetches a voice's two files, or nothing when both are there and the model is large enough. This
// makes a repeated install, or a name listed twice, cheap.
Result<void> downloadVoice(const std::string& voice) {
  const std::filesystem::path target = voicesFolder() / (voice + ".onnx");
  std::filesystem::path settings = target;
  settings += ".json";
  std::error_code ec;
  if (std::filesystem::exists(target, ec) && std::filesystem::file_size(target, ec) > kModelMinimum &&
      std::filesystem::exists(settings, ec))
    return {};
  const std::string url = TRY(piperVoiceURL(voice));
  auto progress = [](std::string_view label, std::int64_t done, std::int64_t total) {
    setProgress(label, done, total);
  };
  TRY(downloadP(url + ".json", settings, "downloading " + voice + " (settings)", "", progress));
  if (auto model = downloadP(url, target, "downloading voice " + voice, "", progress); !model) {
    // piperModels lists a voice only when its settings file exists. Removing it keeps a voice
    // whose model failed to download from being offered, whatever the failed download left behind.
    std::filesystem::remove(settings, ec);
    return model;
  }
  return {};
}

// Runs inside the install task. It stops at the first voice that fails; the voices fetched before
// it stay installed, and a new try skips them.
Result<void> doInstallPiper(const std::vector<std::string>& voices) {
  std::error_code ec;
  std::filesystem::create_directories(piperFolder() / "bin", ec);
  std::filesystem::create_directories(voicesFolder(), ec);
  // The program is fetched only when it isn't found, so adding voices later downloads just the
  // models.
  if (piperExe().empty()) {
    const auto& pinned = downloadTable().Piper;
    const std::filesystem::path archive = piperFolder() / std::string(kArchive);
    TRY(downloadP(
        pinned.URL, archive, "downloading Piper (about 22 MB)", pinned.SHA256,
        [](std::string_view label, std::int64_t done, std::int64_t total) { setProgress(label, done, total); }));
    setProgress("unpacking Piper", 0, 0);
    auto unpacked = unzip(archive, piperFolder() / "bin");
    // The archive is removed before the result of unpacking is checked, so it doesn't stay behind
    // after a failure either.
    std::filesystem::remove(archive, ec);
    TRY(std::move(unpacked));
  }
  for (std::string voice : voices) {
    // Accepts a model's file name too: "en_US-joe-medium.onnx" loses its last 5 characters.
    if (voice.ends_with(".onnx")) voice.resize(voice.size() - 5);
    voice = std::string(trimSpace(voice));
    if (voice.empty()) continue;
    // Only a voice name becomes a file name.
    if (!piperVoiceNameOK(voice)) return fail(badVoice(voice));
    TRY(downloadVoice(voice));
  }
  return {};
}

// Tries the name as written, then in lower case, then as a plain number. The number must fill the
// whole text: "12" gives 12, while "12a" and an empty text give none.
std::optional<int> speakerNumber(const PiperModelConfig& config, const std::string& speaker) {
  if (auto found = config.SpeakerIDs.find(speaker); found != config.SpeakerIDs.end()) return found->second;
  if (auto found = config.SpeakerIDs.find(lowerAscii(speaker)); found != config.SpeakerIDs.end()) return found->second;
  int number = 0;
  auto [end, ec] = std::from_chars(speaker.data(), speaker.data() + speaker.size(), number);
  if (ec == std::errc() && end == speaker.data() + speaker.size()) return number;
  return std::nullopt;
}

}  // namespace

PiperLimits& piperLimits() { return part<PiperLimits>(); }

// These names become file names, URLs and program arguments. Letters, digits, "_" and "-" leave no
// room for dots or slashes, so a name can't point outside the voices folder. At least three
// non-empty parts are needed, the first with an underscore: "en_US-joe-medium" passes,
// "en-joe-medium" doesn't. piperVoiceURL counts on both when it takes the name apart.
bool piperVoiceNameOK(std::string_view voice) {
  if (voice.empty() || voice.size() > 120) return false;
  for (char c : voice)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  auto parts = splitDash(voice);
  if (parts.size() < 3 || parts[0].find('_') == std::string::npos) return false;
  return std::none_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); });
}

// An empty path means not installed; the callers test for that. The folder is searched at each
// call, so a program just unpacked is found without a restart.
std::filesystem::path piperExe() {
  return firstFileNamed(piperFolder() / "bin", platform::executableName("piper"), NameCase::Exact);
}

// A voice counts only as a pair, for example en_US-joe-medium.onnx with
// en_US-joe-medium.onnx.json. A folder that doesn't exist yet gives an empty list.
std::vector<std::string> piperModels() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(voicesFolder(), ec)) {
    const auto name = entry.path().filename().string();
    if (!name.ends_with(".onnx")) continue;
    std::filesystem::path settings = entry.path();
    settings += ".json";
    if (std::filesystem::exists(settings, ec)) out.push_back(name.substr(0, name.size() - 5));
  }
  // Directory order isn't specified. Sorting keeps the pools, and the fallback voice in
  // piperSpeech, the same from call to call.
  std::sort(out.begin(), out.end());
  return out;
}

// The file is read and parsed outside the lock, so two tasks may both do it for a new voice and
// store the same result. Failures aren't cached: a voice installed after a failed call is found by
// the next one. A settings file changed after it was cached isn't read again.
Result<PiperModelConfig> piperModelConfig(const std::string& voice) {
  auto& p = piper();
  {
    std::lock_guard lock(p.configMutex);
    if (auto found = p.configs.find(voice); found != p.configs.end()) return found->second;
  }
  auto text = platform::readWholeFile(voicesFolder() / (voice + ".onnx.json"));
  if (!text)
    return fail("Piper voice " + voice + " isn't installed (dashboard: LLM Roles & Providers > Text-to-speech)");
  auto parsed = TRY(parseJsonText(*text, TextAfter::Ignored));
  PiperModelConfig config;
  if (parsed.contains("audio") && parsed["audio"].is_object()) {
    const auto& audio = parsed["audio"];
    if (audio.contains("sample_rate") && audio["sample_rate"].is_number_integer())
      config.SampleRate = audio["sample_rate"].get<int>();
  }
  // A missing or non-positive rate falls back to 22050 Hz, since the raw audio carries no rate of
  // its own and would otherwise be labelled with a useless one.
  if (config.SampleRate <= 0) config.SampleRate = 22050;
  if (parsed.contains("num_speakers") && parsed["num_speakers"].is_number_integer())
    config.Speakers = parsed["num_speakers"].get<int>();
  if (parsed.contains("speaker_id_map") && parsed["speaker_id_map"].is_object())
    for (const auto& [name, id] : parsed["speaker_id_map"].items())
      if (id.is_number_integer()) config.SpeakerIDs[name] = id.get<int>();
  std::lock_guard lock(p.configMutex);
  p.configs[voice] = config;
  return config;
}

// Joins what stands between the locale and the quality: "en_US-joe-medium" gives "joe", and
// "en_US-a-b-medium" would give "a-b". A name with fewer than three parts comes back whole.
std::string piperModelName(std::string_view voice) {
  auto parts = splitDash(voice);
  if (parts.size() < 3) return std::string(voice);
  std::string middle;
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) middle += (i > 1 ? "-" : "") + parts[i];
  return middle;
}

// Most models add one entry, but l2arctic adds one for each speaker of the wanted sex, 12 either
// way, written like "en_US-l2arctic-medium#EBVS" for piperSpeech to split.
std::vector<std::string> piperVoicePool(bool male) {
  std::vector<std::string> out;
  for (const auto& voice : piperModels()) {
    std::string middle = piperModelName(voice);
    if (middle == "l2arctic") {
      for (const auto& group : accentSpeakers())
        for (auto speaker : male ? group.male : group.female) out.push_back(voice + "#" + std::string(speaker));
    } else if (male ? inSet(kMaleNames, middle) : inSet(kFemaleNames, middle)) {
      out.push_back(voice);
    }
  }
  return out;
}

// The first group in table order with a matching word wins, not the word that comes first in the
// text. The spaces between the fields keep the end of one and the start of the next from forming a
// word. Empty when nothing matches.
std::string npcAccent(const npcs::NPC& person) {
  std::string text = person.Appearance.Heritage + " " + person.Appearance.Skin + " " + person.Appearance.Description;
  if (person.Bio) text += " " + person.Bio->Appearance + " " + person.Bio->Background;
  text = lowerAscii(text);
  for (const auto& group : accentWords())
    for (auto word : group.words)
      if (text.find(word) != std::string::npos) return std::string(group.accent);
  return {};
}

// Empty when no accent is found or no l2arctic model is installed, so the caller needs another
// choice for that case.
std::string piperAccentVoice(const npcs::NPC& person) {
  std::string accent = npcAccent(person);
  if (accent.empty()) return {};
  for (const auto& voice : piperModels()) {
    if (piperModelName(voice) != "l2arctic") continue;
    for (const auto& group : accentSpeakers()) {
      if (group.accent != accent) continue;
      const auto& speakers = person.Male ? group.male : group.female;
      if (speakers.empty()) continue;
      // The remainder keeps the seed inside the list: with 2 speakers, a seed of 7 picks index 1.
      // The check for an empty list above prevents a division by zero.
      return voice + "#" + std::string(speakers[npcs::seeded(person.Key, "piper-accent") % speakers.size()]);
    }
  }
  return {};
}

Result<PCM> piperSpeech(const std::string& text, const std::string& voiceString) {
  const std::filesystem::path exe = piperExe();
  if (exe.empty())
    return fail("Piper isn't installed: dashboard > LLM Roles & Providers > Text-to-speech > Install Piper");
  std::string voice = voiceString, lengthScale, speaker;
  // The scale has to be cut off before the speaker, because the speaker is everything after "#".
  // From "en_US-l2arctic-medium#EBVS|ls=1.1" this takes "1.1", and the next step takes "EBVS" and
  // leaves the model name.
  if (auto at = voice.find("|ls="); at != std::string::npos) {
    lengthScale = voice.substr(at + 4);
    voice.resize(at);
  }
  if (auto at = voice.find('#'); at != std::string::npos) {
    speaker = voice.substr(at + 1);
    voice.resize(at);
  }
  // Without a name the first installed voice speaks. With none installed the name stays empty and
  // fails the check below.
  if (voice.empty())
    if (auto installed = piperModels(); !installed.empty()) voice = installed.front();
  if (!piperVoiceNameOK(voice)) return fail(badVoice(voice));
  const PiperModelConfig config = TRY(piperModelConfig(voice));
  platform::ChildOptions options;
  options.program = exe;
  options.arguments = {"--model", (voicesFolder() / (voice + ".onnx")).string(), "--output-raw", "--quiet"};
  // An unknown speaker isn't an error: the argument is left out and the model speaks without it.
  if (!speaker.empty() && config.Speakers > 1)
    if (auto number = speakerNumber(config, speaker))
      options.arguments.insert(options.arguments.end(), {"--speaker", std::to_string(*number)});
  // The scale goes on as given, but only as a number: it is an argument of its own either way.
  if (!lengthScale.empty()) options.arguments.insert(options.arguments.end(), {"--length_scale", lengthScale});
  options.workingDirectory = exe.parent_path();
  std::string line = text;
  // Piper treats each input line as a separate utterance, so line breaks inside the text become
  // spaces and one newline ends the whole.
  std::replace(line.begin(), line.end(), '\n', ' ');
  options.input = line + "\n";
  options.capture = true;
  // The standard output is the raw audio itself, so messages must come by another way: mixed in,
  // they would be heard as noise and couldn't be quoted in the errors below.
  options.separateErrors = true;
  auto started = platform::startChild(options);
  if (!started) return std::unexpected(started.error());
  std::shared_ptr<platform::Child> child = std::move(*started);

  // A task beside this one waits for the process; this one waits for it on the program's clock.
  std::mutex mutex;
  std::condition_variable_any ended;
  bool done = false;
  // The thread uses the mutex, the condition, the flag and the child by reference. It is declared
  // after them, so it is joined before they are destroyed on every way out.
  std::jthread waiter([&](std::stop_token stop) {
    bool finished = child->wait(stop);
    std::lock_guard lock(mutex);
    done = finished;
    ended.notify_all();
  });
  bool inTime;
  {
    std::unique_lock lock(mutex);
    inTime =
        clock().waitFor(lock, ended, piperLimits().lineLimit, Program::current().stopToken(), [&] { return done; });
  }
  if (!inTime) {
    // The kill comes first because the thread is still waiting for the process, and a join alone
    // would last as long as the process does. The lock is already released here; the thread needs
    // it to finish.
    child->kill();
    waiter.join();
    return fail(fmt::format("piper took over {} s",
                            std::chrono::duration_cast<std::chrono::seconds>(piperLimits().lineLimit).count()));
  }
  waiter.join();
  if (std::string exit = child->exitError(); !exit.empty())
    return fail(fmt::format("piper: {} {}", exit, truncate(child->errors(), 200)));
  std::string audio = child->output();
  // Catches a process that ended without an error but wrote next to nothing: 100 bytes are 50
  // samples of 16 bits, about 2 ms at 22050 Hz.
  if (audio.size() < 100) return fail(fmt::format("piper made no audio {}", truncate(child->errors(), 200)));
  return pcmFromRaw(audio, config.SampleRate);
}

// The folders come from the name itself: "en_US-joe-medium" gives
// en/en_US/joe/medium/en_US-joe-medium.onnx below the table's base address. The settings file has
// the same URL with ".json" added.
Result<std::string> piperVoiceURL(std::string_view voice) {
  if (!piperVoiceNameOK(voice)) return fail(badVoice(voice));
  auto parts = splitDash(voice);
  const std::string& locale = parts.front();
  const std::string family = locale.substr(0, locale.find('_'));
  return fmt::format("{}/{}/{}/{}/{}/{}.onnx", downloadTable().PiperVoices, family, locale, piperModelName(voice),
                     parts.back(), voice);
}

Json piperStatus() {
  // The disk is searched before the lock is taken, so a slow folder doesn't hold up the
  // installer's progress reports.
  const bool program = !piperExe().empty();
  auto voices = piperModels();
  auto& p = piper();
  std::lock_guard lock(p.mutex);
  std::string state = p.installing                 ? "installing"
                      : program && !voices.empty() ? "installed"
                      : program                    ? "installed, no voices"
                                                   : "not installed";
  return Json{{"state", state},
              {"installing", p.installing},
              {"error", p.lastError},
              {"voices", voices},
              {"starter", kStarter},
              {"more", kMore},
              {"progress", toJson(p.progress)},
              {"windows", true}};
}

// Success means only that the install was started. How it ended shows later in piperStatus and in
// the published message.
Result<void> installPiper(const std::vector<std::string>& voices) {
  auto& p = piper();
  {
    std::lock_guard lock(p.mutex);
    // The flag is tested and set under one lock, so of two calls at the same moment only one
    // starts an install.
    if (p.installing) return fail("already installing");
    p.installing = true;
    p.lastError.clear();
  }
  std::vector<std::string> wanted = voices.empty() ? kStarter : voices;
  // The list is copied into the task, which can outlive this call and the caller's vector.
  p.tasks.start("installPiper", [wanted](std::stop_token) {
    auto installed = doInstallPiper(wanted);
    auto& p = piper();
    {
      // The flag and the error change together, so the status can't show a finished install
      // without its error.
      std::lock_guard lock(p.mutex);
      p.installing = false;
      if (!installed) p.lastError = installed.error().message;
      p.progress.Step.clear();
    }
    if (installed) {
      publish("system", "", fmt::format("Piper installed with {} voice models", piperModels().size()));
    } else {
      logf("Piper install: {}", installed.error().message);
      publish("system", "", "Piper install failed: " + installed.error().message);
    }
  });
  return {};
}

bool piperReady() { return !piperExe().empty() && !piperModels().empty(); }

}  // namespace corvane::speech
