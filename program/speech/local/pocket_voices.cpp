// Pocket TTS's voices: the stock voices and their measured pitches, the pools of each sex, the library,
// the reference clips of clones, and the speech requests.
#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/npcs/npc.h"
#include "program/speech/local/pocket.h"
#include "program/speech/local/pocket_state.h"
#include "program/speech/local/refclip.h"
#include "program/speech/voices_port.h"
#include "program/speech/wav.h"

namespace corvane::speech {
namespace {

const std::vector<std::string_view> kLibraryAccents = {"",         "cuban",    "miami",    "latino",     "florida",
                                                       "hispanic", "new york", "southern", "valley girl"};

// The person's hash: of the key, else of the name.
std::uint32_t personHash(const npcs::NPC& person) { return npcs::fnv1a(person.Key.empty() ? person.Name : person.Key); }

std::string withoutPrefix(std::string_view voice) {
  if (voice.starts_with("pvoice:")) voice.remove_prefix(7);
  return std::string(voice);
}

bool isStock(std::string_view id) {
  const auto& stock = pocketStockVoices();
  return std::find(stock.begin(), stock.end(), id) != stock.end();
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

struct LibraryOnce {
  std::once_flag once;
  std::vector<PocketLibVoice> voices;
};

std::vector<PocketLibVoice> readLibrary() {
  std::vector<PocketLibVoice> out;
  const std::filesystem::path bundled = programFolder() / "voices" / "bundled";
  auto text = platform::readWholeFile(bundled / "designed.json");
  if (!text) return out;
  auto parsed = parseJsonText(*text, TextAfter::Ignored);
  if (!parsed || !parsed->is_object() || !parsed->contains("voices") || !(*parsed)["voices"].is_array()) return out;
  for (const auto& v : (*parsed)["voices"]) {
    if (!v.is_object() || !v.contains("voice_id") || !v["voice_id"].is_string()) continue;
    std::string accent =
        v.contains("accent") && v["accent"].is_string() ? lowerAscii(v["accent"].get<std::string>()) : "";
    if (std::find(kLibraryAccents.begin(), kLibraryAccents.end(), accent) == kLibraryAccents.end()) continue;
    PocketLibVoice voice;
    voice.ID = v["voice_id"].get<std::string>();
    voice.Male = v.contains("male") && v["male"].is_boolean() && v["male"].get<bool>();
    voice.Age = v.contains("age") && v["age"].is_number_integer() ? v["age"].get<std::int64_t>() : 0;
    std::string last =
        voice.ID.substr(voice.ID.find_last_of("/\\") == std::string::npos ? 0 : voice.ID.find_last_of("/\\") + 1);
    voice.Path = (bundled / "library" / (last + ".wav")).string();
    if (last.empty() || !isFile(voice.Path)) continue;
    out.push_back(std::move(voice));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.ID < b.ID; });
  return out;
}

}  // namespace

const std::vector<std::string>& pocketStockVoices() {
  static const std::vector<std::string> voices = {
      "alba",    "anna", "azelma",  "bill_boerst", "caro_davy",      "charles",     "cosette",
      "eponine", "eve",  "fantine", "george",      "jane",           "javert",      "jean",
      "marius",  "mary", "michael", "paul",        "peter_yearsley", "stuart_bell", "vera"};
  return voices;
}

const std::vector<PocketLibVoice>& pocketLibrary() {
  auto& library = part<LibraryOnce>();
  std::call_once(library.once, [&library] { library.voices = readLibrary(); });
  return library.voices;
}

std::string pocketLibraryFor(const npcs::NPC& person) {
  std::vector<PocketLibVoice> same;
  for (const auto& v : pocketLibrary())
    if (v.Male == person.Male) same.push_back(v);
  if (same.empty()) return {};
  std::int64_t target = portOf<VoicesPort>()->ageOf(person);
  if (target < 1) target = 35;
  std::stable_sort(same.begin(), same.end(), [target](const auto& a, const auto& b) {
    return std::llabs(a.Age - target) < std::llabs(b.Age - target);
  });
  if (same.size() > 3) same.resize(3);
  return same[personHash(person) % same.size()].ID;
}

bool pocketCloneOn() {
  if (!C()->PocketttsClone) return false;
  auto& e = pocketEngine();
  std::lock_guard lock(e.state.mutex);
  return e.cloning;
}

std::string pocketVoiceFor(const npcs::NPC& person) {
  const std::string sex = person.Male ? "m" : "f";
  if (pocketCloneOn()) {
    if (std::string key = portOf<VoicesPort>()->referenceFor(person); !key.empty()) return "pref:" + sex + ":" + key;
    if (std::string id = pocketLibraryFor(person); !id.empty()) return "pref:" + sex + ":lib:" + id;
  }
  auto pool = pocketPool(person.Male);
  return pool[personHash(person) % pool.size()];
}

int pocketVoiceRank(std::string_view voice) {
  if (voice.find(":lib:") != std::string_view::npos) return 1;
  if (voice.starts_with("pref:")) return 2;
  return 0;
}

bool pocketUsable(std::string_view voice) {
  if (voice.starts_with("pref:")) return true;
  std::string id = withoutPrefix(voice);
  return isStock(id) || isFile(id);
}

std::vector<std::string> pocketPool(bool male) {
  std::vector<std::string> out;
  {
    auto& e = pocketEngine();
    std::lock_guard lock(e.state.mutex);
    for (const auto& id : pocketStockVoices()) {
      auto found = e.pitch.find(id);
      if (found == e.pitch.end() || found->second <= 0) continue;
      if ((found->second < kPocketSplitHz) == male) out.push_back("pvoice:" + id);
    }
  }
  if (out.empty())
    for (const auto& id : pocketStockVoices()) out.push_back("pvoice:" + id);
  std::sort(out.begin(), out.end());
  return out;
}

bool pocketMale(std::string_view voice) {
  if (voice.starts_with("pref:")) return !voice.substr(5).starts_with("f:");
  std::string id = withoutPrefix(voice);
  auto& e = pocketEngine();
  std::lock_guard lock(e.state.mutex);
  auto found = e.pitch.find(id);
  return found == e.pitch.end() || found->second < kPocketSplitHz;
}

Result<std::filesystem::path> pocketRefWAV(const std::string& key) {
  std::vector<std::string> files;
  if (key.starts_with("lib:")) {
    for (const auto& v : pocketLibrary())
      if (v.ID == key.substr(4)) files.push_back(v.Path);
  } else {
    files = referenceFiles(key);
  }
  if (files.empty()) return fail("no reference recording for " + key);
  return referenceClip(files, pocketFolder() / "refs");
}

Result<PCM> pocketSpeak(const std::string& text, const std::string& voice) {
  auto& e = pocketEngine();
  const std::string token = serverToken(e.state);
  auto answer =
      postToServer(pocketURL() + "/speak", Json{{"text", text}, {"voice", voice.empty() ? "alba" : voice}}, token);
  if (!answer) {
    if (pocketInstalled())
      return fail(fmt::format("{}: the server isn't answering ({})", kPocketNotReady, answer.error().message));
    return fail(fmt::format("{}: it's still being set up (LLM Roles & Providers > Text-to-speech shows the progress)",
                            kPocketNotReady));
  }
  if (answer->bodyCut) return fail("Pocket-TTS's answer is larger than 64 MB");
  if (answer->status == 200) return parseWAV(answer->body);
  std::string error = serverErrorText(answer->body);
  if (answer->status == 503) return fail(fmt::format("{}: {}", kPocketNotReady, error));
  return fail(
      fmt::format("Pocket-TTS HTTP {}: {}", answer->status, error.empty() ? truncate(answer->body, 200) : error));
}

Result<PCM> pocketSpeech(const std::string& text, const std::string& voice) {
  if (voice.starts_with("pref:")) {
    std::string rest = voice.substr(5);
    const bool female = rest.starts_with("f:");
    if (rest.size() > 2 && rest[1] == ':') rest = rest.substr(2);
    auto clip = pocketRefWAV(rest);
    Result<PCM> spoken = clip ? pocketSpeak(text, clip->string()) : Result<PCM>(std::unexpected(clip.error()));
    if (spoken) return spoken;
    logf("Pocket-TTS clone of {}: {} (a stock voice for this line)", rest, spoken.error().message);
    auto pool = pocketPool(!female);
    return pocketSpeak(text, withoutPrefix(pool[npcs::fnv1a(rest) % pool.size()]));
  }
  std::string id = withoutPrefix(voice);
  if (!isStock(id) && !isFile(id)) {
    auto pool = pocketPool(pocketMale(voice));
    id = withoutPrefix(pool[npcs::fnv1a(id) % pool.size()]);
  }
  return pocketSpeak(text, id);
}

void loadPocketPitch() {
  auto text = platform::readWholeFile(pocketFolder() / "voices.json");
  if (!text) return;
  auto parsed = parseJsonText(*text, TextAfter::Ignored);
  if (!parsed || !parsed->is_object()) return;
  std::map<std::string, double> table;
  for (const auto& [id, hz] : parsed->items()) {
    if (!hz.is_number()) return;  // not an object of numbers: the table stays empty
    table[id] = hz.get<double>();
  }
  auto& e = pocketEngine();
  std::lock_guard lock(e.state.mutex);
  e.pitch = std::move(table);
}

namespace {

void measureVoices() {
  auto& e = pocketEngine();
  auto health = pocketHealth();
  if (!healthSays(health, "ready")) return;
  std::map<std::string, double> copy;
  {
    std::lock_guard lock(e.state.mutex);
    copy = e.pitch;
  }
  const auto& stock = pocketStockVoices();
  const int count = static_cast<int>(stock.size());
  for (int i = 0; i < count; ++i) {
    const std::string& id = stock[static_cast<std::size_t>(i)];
    if (copy.contains(id)) continue;
    setPocketProgress(fmt::format("Listening to Pocket-TTS's voices ({} of {})", i + 1, count), i, count);
    auto audio = pocketSpeak(std::string(kPocketMeasureLine), id);
    if (!audio) {
      logf("Pocket-TTS voice {}: {}", id, audio.error().message);
      continue;
    }
    double hz = portOf<VoicesPort>()->medianF0(*audio);
    copy[id] = hz;
    std::lock_guard lock(e.state.mutex);
    e.pitch[id] = hz;
  }
  setPocketProgress("", 0, 0);
  Json table = Json::object();
  for (const auto& [id, hz] : copy) table[id] = hz;
  if (auto written = platform::writeFileAtomic(pocketFolder() / "voices.json", table.dump(1)); !written)
    logf("Pocket-TTS: {}", written.error().message);
  logf("Pocket-TTS: measured {} voices", copy.size());
}

}  // namespace

void measurePocketVoices() {
  auto& e = pocketEngine();
  {
    std::lock_guard lock(e.state.mutex);
    if (e.measuring || e.pitch.size() >= pocketStockVoices().size()) return;
    e.measuring = true;
  }
  e.tasks.start("measurePocket", [](std::stop_token) {
    struct Done {  // whatever happens, the next pass may measure again
      ~Done() {
        auto& e = pocketEngine();
        std::lock_guard lock(e.state.mutex);
        e.measuring = false;
      }
    } done;
    measureVoices();
  });
}

}  // namespace corvane::speech
