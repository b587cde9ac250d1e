// Reading config.json at start: the .bak fallback, decoding onto the defaults, the repairs and the
// version steps, then publishing and the closing save.
#include <algorithm>
#include <charconv>
#include <mutex>

#include "platform/files.h"
#include "program/base/damaged.h"
#include "program/base/jsonstream.h"
#include "program/config/config.h"
#include "program/config/config_internal.h"
#include "program/base/log.h"
#include "program/base/startup.h"
#include "program/base/text.h"
#include "common/version.h"

namespace corvane {
namespace {

// One version part: a decimal integer, or 0 when missing or not a number.
long long versionPart(std::string_view text, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    auto dot = text.find('.', start);
    if (dot == std::string_view::npos) return 0;
    start = dot + 1;
  }
  auto end = text.find('.', start);
  auto part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  long long value = 0;
  auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc{} || ptr != part.data() + part.size()) return 0;
  return value;
}

std::size_t versionParts(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '.')) + 1;
}

// The record a file decodes to: the defaults without providers (the file's list replaces them) and
// without a version (a file that names none runs every version step).
Result<Config> decodeText(std::string_view text) {
  Config config = defaultConfig();
  config.Providers.clear();
  config.ConfigVersion.clear();
  TRY(configdetail::decodeConfigText(text, config));
  return config;
}

// The name the copy was kept under, or the reason it could not be kept.
std::string keepBadCopy(const std::filesystem::path& dir, std::string_view bytes) {
  // The bytes may hold keys: the copy is as private as the file it comes from.
  auto kept = keepDamagedCopy(dir, "config", bytes, platform::FileAccess::OwnerOnly);
  if (!kept) return "nothing (" + kept.error().message + ")";
  return kept->filename().string();
}

void clearDamagedKeys(Config& config) {
  std::vector<std::string> lost;
  for (auto& p : config.Providers) {
    if (p.APIKey.find(kMaskedKeyMark) == std::string::npos) continue;
    logf("the {} API key was damaged by an older Corvane (saved masked): please paste it again", p.Name);
    p.APIKey.clear();
    lost.push_back(p.Name);
  }
  if (config.ElevenlabsKey.find(kMaskedKeyMark) != std::string::npos) config.ElevenlabsKey.clear();
  if (config.HFToken.find(kMaskedKeyMark) != std::string::npos) config.HFToken.clear();
  auto& store = configdetail::configStore();
  std::lock_guard lock(store.lostMutex);
  store.lostKeys = std::move(lost);
}

}  // namespace

namespace configdetail {

Result<void> decodeConfigText(std::string_view text, Config& config) {
  Config work = config;
  std::string error;
  JsonReader r(text);
  switch (r.peek()) {
    case JsonKind::Null: r.readNull(); break;
    case JsonKind::Object: readFields<KeyMatch::ExactThenFolded, ConfigTable>(r, work, error); break;
    case JsonKind::Invalid: break;
    default: error = jsondetail::typeError("config", jsonKindName(r.peek()), "object"); r.skipValue();
  }
  r.finish();
  if (r.conflict()) {
    // A key in another case or named twice: the tree decides, as it always did.
    auto json = parseJsonText(text);
    if (!json) {
      // The parser quotes the text it stopped in, which may be part of a key: the log gets the position only.
      Error e = json.error();
      if (auto cut = e.message.find("; last read:"); cut != std::string::npos) e.message.resize(cut);
      return std::unexpected(e);
    }
    return decodeConfig(*json, config);
  }
  if (r.failed()) return fail(r.error());
  if (!error.empty()) return fail(error);
  config = std::move(work);
  return {};
}

Result<void> decodeConfig(const Json& j, Config& config) {
  if (j.is_null()) return {};
  if (!j.is_object()) return fail(jsondetail::typeError("config", j.type_name(), "object"));
  std::string error;
  decodeFields<KeyMatch::ExactThenFolded, ConfigTable>(j, config, error);
  if (!error.empty()) return fail(error);
  return {};
}

}  // namespace configdetail

bool versionLess(std::string_view a, std::string_view b) {
  std::size_t parts = std::max(versionParts(a), versionParts(b));
  for (std::size_t i = 0; i < parts; ++i) {
    long long x = versionPart(a, i), y = versionPart(b, i);
    if (x != y) return x < y;
  }
  return false;
}

std::vector<std::string> lostKeyProviders() {
  auto& store = configdetail::configStore();
  std::lock_guard lock(store.lostMutex);
  return store.lostKeys;
}

void loadConfig(const std::filesystem::path& dir) {
  const auto path = dir / "config.json";
  auto bakPath = path;
  bakPath += ".bak";
  removeStaleTemporary(path);
  removeStaleTemporary(bakPath);

  Config config = defaultConfig();
  std::string version = kVersion;  // no file at all: a fresh install runs no version steps
  bool fellBack = false;           // defaults in place of a file that could not be used

  auto content = platform::readWholeFile(path);
  bool fromBak = false;
  if (!content || trimSpace(*content).empty()) {
    if (auto bak = platform::readWholeFile(bakPath)) {
      logf("config.json missing or empty: using config.json.bak");
      content = std::move(bak);
      fromBak = true;
    }
  }
  if (content) {
    auto decoded = decodeText(*content);
    if (!decoded) {
      std::string copy = keepBadCopy(dir, *content);
      // The last good settings are in the .bak: worth more to the user than the defaults.
      std::optional<Config> fromCopy;
      if (!fromBak)
        if (auto bak = platform::readWholeFile(bakPath); bak && !trimSpace(*bak).empty())
          if (auto bakDecoded = decodeText(*bak)) fromCopy = std::move(*bakDecoded);
      if (fromCopy) {
        logf("config.json can't be read ({}); using config.json.bak and keeping a copy as {}", decoded.error().message,
             copy);
        decoded = std::move(*fromCopy);
      } else {
        logf("config.json can't be read ({}); using defaults and keeping a copy as {}", decoded.error().message, copy);
        fellBack = true;
      }
    }
    if (decoded) {
      config = std::move(*decoded);
      version = config.ConfigVersion;
    }
  }

  // Built-in providers the file lacks come back at the end, without a key.
  for (auto& p : defaultProviders()) {
    bool present =
        std::any_of(config.Providers.begin(), config.Providers.end(), [&](const Provider& q) { return q.ID == p.ID; });
    if (!present) config.Providers.push_back(std::move(p));
  }
  configdetail::addMissingActions(config);
  migrateRoles(config);
  if (config.SaveChain.empty()) config.SaveChain = "default";
  configdetail::applyVersionSteps(config, version);
  clearDamagedKeys(config);
  config.ConfigVersion = kVersion;

  configdetail::publishConfig(std::move(config), path);
  // After a fall-back to the defaults the .bak may still be the user's only good copy: keep it.
  configdetail::saveSnapshot(
      fellBack && std::filesystem::exists(bakPath) ? configdetail::BakCopy::Keep : configdetail::BakCopy::Write,
      configdetail::Unchanged::Skip);
}

}  // namespace corvane
