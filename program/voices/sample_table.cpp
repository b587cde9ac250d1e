/*
 * Builds the table of reference voices by merging folders, known people and clone state into rows
 * keyed "game:..." or "npc:...". voiceSampleTable first collects the rows from disk and from the
 * people, then fills in files, lengths and clones, then adds errors, activity and clone times
 * under the clone store's lock, and finally sorts. The people must come before the files, because
 * they can add rows for voices without a folder. Clip lengths go through clipSeconds, whose cache
 * has its own mutex.
 */
#include "program/voices/sample_table.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "platform/files.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/speech/wav.h"
#include "program/voices/clones.h"
#include "program/voices/library.h"
#include "program/voices/reference.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;

// A measured length with the size and modification time it belongs to; it is reused while both
// still match.
struct ClipLength {
  std::uintmax_t size = 0;
  fs::file_time_type time{};
  double seconds = 0;
};
struct ClipLengths {
  std::mutex mutex;  // guards byPath
  std::map<std::string, ClipLength, std::less<>> byPath;
};
ClipLengths& clipLengths() { return part<ClipLengths>(); }

constexpr std::string_view kEngines[] = {"inworld", "elevenlabs"};

}  // namespace

double clipSeconds(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return 0;
  // Size and time are taken before the content is read. If the file changes in between, the entry
  // keeps the old stamp, fails to match on the next call and is measured again.
  const auto time = fs::last_write_time(path, ec);
  if (ec) return 0;
  auto& cache = clipLengths();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.byPath.find(path);
        it != cache.byPath.end() && it->second.size == size && it->second.time == time)
      return it->second.seconds;
  }
  auto pcm = speech::parseWAV(platform::readWholeFile(path).value_or(""));
  const double seconds = pcm ? pcm->duration() : 0;
  // A failed parse is not stored, so a file that is still being written gets another try on the
  // next call.
  if (pcm) {
    std::lock_guard lock(cache.mutex);
    cache.byPath[path] = ClipLength{size, time, seconds};
  }
  return seconds;
}

double roundedTenth(double seconds) { return std::round(seconds * 10) / 10; }

std::vector<VoiceSampleRow> voiceSampleTable() {
  std::map<std::string, VoiceSampleRow> rows;
  std::error_code ec;
  const fs::path root = voicesFolder();
  for (const auto& entry : fs::directory_iterator(root / "game", ec))
    if (entry.is_directory(ec))
      rows["game:" + entry.path().filename().string()].Key = "game:" + entry.path().filename().string();
  for (const auto& entry : fs::directory_iterator(root / "npc", ec)) {
    if (!entry.is_regular_file(ec) || entry.path().extension() != ".wav") continue;
    const std::string key = "npc:" + entry.path().stem().string();
    rows[key].Key = key;
  }
  for (const auto& npc : npcs::allNPCs()) {
    if (npc.GameVoice != 0) {
      const std::string key = "game:" + npcs::voiceHash(npc.GameVoice);
      auto& row = rows[key];
      row.Key = key;
      row.Male = npc.Male;
      if (!row.Names) row.Names.emplace();
      // At most four names are listed for a voice that several people share.
      if (row.Names->size() < 4) row.Names->push_back(npc.Name);
    }
    // This fills in rows that the folder scan found and adds none. Different keys can lead to the
    // same file name, so the first person found keeps the row.
    if (auto it = rows.find("npc:" + npcFileKey(npc.Key)); it != rows.end() && !it->second.Names) {
      it->second.Names = std::vector<std::string>{npc.Name};
      it->second.Male = npc.Male;
    }
  }
  const auto clones = cloneTable();
  const int need = C()->TTSEngine == "inworld" ? 3 : 5;
  for (auto& [key, row] : rows) {
    std::vector<std::string> candidates;
    if (key.starts_with("game:")) candidates = sampleFiles(key.substr(5));
    else candidates = {(root / "npc" / (key.substr(4) + ".wav")).string()};
    double seconds = 0;
    std::vector<std::string> present;
    for (const auto& file : candidates) {
      if (!fs::exists(file, ec)) continue;
      // Files stays unset when nothing is present, and the final sort relies on that to put such
      // rows last.
      if (!row.Files) row.Files.emplace();
      row.Files->push_back(fs::path(file).filename().string());
      seconds += clipSeconds(file);
      present.push_back(file);
    }
    FileTimes times = fileTimes(present);
    row.FileAt = std::move(times.ByName);
    row.FirstAt = times.Earliest;
    row.LastAt = times.Latest;
    row.Seconds = roundedTenth(seconds);
    row.Need = need;
    std::string personKey;
    // The row key comes from a file name, where ":" became "_". Turning the first "_" back gives
    // the second spelling under which a clone may be stored: "npc:a_b" also looks for "npc:a:b".
    if (key.starts_with("npc:")) {
      personKey = key.substr(4);
      if (auto at = personKey.find('_'); at != std::string::npos && personKey.find(':') == std::string::npos)
        personKey[at] = ':';
      personKey = "|npc:" + personKey;
    }
    for (const auto& [cloneKey, value] : clones) {
      const auto bar = cloneKey.find('|');
      if (bar == std::string::npos) continue;
      // Clone keys have the form engine, "|", reference key. Including the bar in the suffix
      // demands a match of the whole reference key, and the part before the first bar names the
      // engine.
      if (cloneKey.ends_with("|" + key) || (!personKey.empty() && cloneKey.ends_with(personKey)))
        row.Clones[cloneKey.substr(0, bar)] = value;
    }
  }
  {
    // One lock covers all rows, so errors, activity and times come from the same moment; the slow
    // file work is already done by then.
    auto& store = cloneStore();
    std::lock_guard lock(store.mutex);
    for (auto& [key, row] : rows) {
      for (std::string_view engine : kEngines) {
        const std::string cloneKey = std::string(engine) + "|" + key;
        if (auto it = store.errors.find(cloneKey); it != store.errors.end())
          row.Errors[std::string(engine)] = it->second;
        if (store.inFlight.contains(cloneKey)) row.Busy[std::string(engine)] = true;
        // Times are looked up under both spellings of the key; if both exist, the later variant
        // replaces the first.
        for (const auto& variant : refKeyVariants(key))
          if (auto t = store.times.find(std::string(engine) + "|" + variant); t != store.times.end())
            row.CloneAt[std::string(engine)] = t->second;
      }
    }
  }
  std::vector<VoiceSampleRow> out;
  out.reserve(rows.size());
  for (auto& [key, row] : rows) out.push_back(std::move(row));
  std::stable_sort(out.begin(), out.end(), [](const VoiceSampleRow& a, const VoiceSampleRow& b) {
    const bool aFiles = a.Files.has_value(), bFiles = b.Files.has_value();
    if (aFiles != bFiles) return aFiles;
    return a.Key < b.Key;
  });
  return out;
}

}  // namespace corvane::voices
