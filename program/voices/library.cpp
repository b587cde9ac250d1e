/*
 * Loads, changes and saves the voice library and answers lookups against it. The first LibraryLock
 * of a run reads the store file and merges the ready-made voices, and later ones only take the
 * mutex. Code that changes the library calls save(), which turns it into text while the mutex is
 * held; unlock() or the destructor then writes that text once the mutex is free. Assignments are
 * keyed by engine, a bar and the person's key, and they point to voices by id. A clone's style
 * words and accent come from the person's speech style, through the matching code.
 */
#include "program/voices/library.h"

#include <algorithm>

#include "platform/files.h"
#include "program/base/damaged.h"
#include "program/base/jsonstream.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/npcs/npcstore.h"
#include "program/persona/persona_text.h"
#include "program/voices/matching.h"
#include "program/voices/store_file.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;

// The store as it is written: "assign" before "voices" is the keys' sorted order.
struct DesignedStore {
  std::map<std::string, VoiceAssign> Assign;
  std::vector<DesignedVoice> Voices;

  static constexpr auto jsonFields() {
    return std::tuple{field("assign", &DesignedStore::Assign), field("voices", &DesignedStore::Voices)};
  }
};

// The ready-made voices' file: only its list is read.
struct BundledStore {
  std::vector<DesignedVoice> Voices;
  static constexpr auto jsonFields() { return std::tuple{field("voices", &BundledStore::Voices)}; }
};

// Being a part of the program, this writer is shared by all LibraryLock objects: save() hands it
// the text and unlock() makes it write.
struct DesignedWriter {
  StoreWriter writer;
};

// Merges the ready-made voices (loadBundled); true when some were added.
bool loadBundled(Library& lib) {
  auto text = platform::readWholeFile(bundledFolder() / "designed.json");
  if (!text) return false;
  auto tree = parseJsonText(*text);
  if (!tree) return false;
  BundledStore bundled;
  std::string error;
  fromJson(*tree, bundled, error);
  if (!error.empty()) return false;
  // Ids already in the store are skipped, so a ready-made voice saved in an earlier run keeps its
  // stored entry. Adding each new id as it is taken also drops repeats within the ready-made list
  // itself.
  std::set<std::string, std::less<>> ids;
  for (const auto& v : lib.voices) ids.insert(v.VoiceID);
  bool appended = false;
  for (auto& v : bundled.Voices) {
    if (v.VoiceID.empty() || ids.contains(v.VoiceID)) continue;
    ids.insert(v.VoiceID);
    // A relative preview is relative to the bundled folder: "a/b.wav" becomes
    // voices/bundled/a/b.wav. The preview then replaces whatever samples the entry listed; an
    // entry without a preview keeps its own.
    if (!v.Preview.empty()) {
      fs::path preview = fs::path(v.Preview).make_preferred();
      if (!preview.is_absolute()) v.Preview = (bundledFolder() / preview).string();
      v.Samples = {v.Preview};
    }
    v.Kind = "bundled";
    lib.voices.push_back(std::move(v));
    appended = true;
  }
  return appended;
}

// loadDesigned: once per run, also when it fails, so that a failed load is not retried. True when the
// ready-made voices added entries (the caller saves).
bool loadDesignedLocked(Library& lib) {
  if (lib.loaded) return false;
  lib.loaded = true;
  DesignedStore store;
  StoreLoad loaded = loadStoreFile(designedFile(), "designed", store);
  // Must be set before the constructor can call save(), which checks it. With a protected file the
  // ready-made voices still join the library in memory, but nothing is written.
  lib.fileProtected = loaded.protectedFile;
  lib.voices = std::move(store.Voices);
  lib.assign = std::move(store.Assign);
  return loadBundled(lib);
}

}  // namespace

Library& library() { return part<Library>(); }

fs::path voicesFolder() { return programFolder() / "voices"; }
fs::path designedFile() { return voicesFolder() / "designed.json"; }
fs::path bundledFolder() { return voicesFolder() / "bundled"; }

std::string designedText(const Library& lib) {
  DesignedStore store;
  store.Assign = lib.assign;
  store.Voices = lib.voices;
  return storeText(store, 1);
}

// The members are set in declaration order, so the mutex is already held when the store is loaded.
// Only a load that added ready-made voices leads to a save.
LibraryLock::LibraryLock() : lib_(library()), lock_(lib_.mutex) {
  if (loadDesignedLocked(lib_)) save();
}

LibraryLock::~LibraryLock() { unlock(); }

void LibraryLock::save() {
  if (lib_.fileProtected) return;
  part<DesignedWriter>().writer.stash(designedText(lib_));
  saved_ = true;
}

// Returns at once when the lock was already given up, so the destructor does nothing after an
// early unlock(). The mutex is released before the flush, so the library must not be touched
// through this object afterwards.
void LibraryLock::unlock() {
  if (!lock_.owns_lock()) return;
  lock_.unlock();
  if (saved_) {
    saved_ = false;
    part<DesignedWriter>().writer.flush(designedFile());
  }
}

// The key is the label as written, so two spellings of one accent get an entry each. The returned
// reference stays valid when other labels are added, since a std::map does not move its elements.
const std::string& normalAccent(Library& lib, const std::string& label) {
  auto it = lib.accentNorms.find(label);
  if (it == lib.accentNorms.end()) it = lib.accentNorms.emplace(label, normAccent(label)).first;
  return it->second;
}

int findVoice(const Library& lib, std::string_view provider, std::string_view voiceID) {
  for (std::size_t i = 0; i < lib.voices.size(); ++i)
    if (lib.voices[i].Provider == provider && lib.voices[i].VoiceID == voiceID) return static_cast<int>(i);
  return -1;
}

// A biography style of blanks only counts as missing. The text is returned untrimmed; styleTextOf
// trims it.
std::string speechStyleOf(const npcs::NPC& npc) {
  if (npc.Bio && !trimSpace(npc.Bio->SpeechStyle).empty()) return npc.Bio->SpeechStyle;
  if (npc.Quick) return npc.Quick->SpeechStyle;
  return {};
}

std::string fallbackSpeechStyle(const npcs::NPC& npc) {
  std::string style(trimSpace(persona::speechStyleFor(npcPedID(npc), npc)));
  if (!style.empty()) return style;
  style = "a Vice City local, casual American street talk";
  if (!npc.PedType.empty()) style += "; " + npc.PedType;
  return style;
}

std::string styleTextOf(const npcs::NPC& npc) {
  std::string style(trimSpace(speechStyleOf(npc)));
  return style.empty() ? fallbackSpeechStyle(npc) : style;
}

std::string npcPedID(const npcs::NPC& npc) { return npcs::pedIDInWorld(npc); }

void registerClone(const std::string& engine, const std::string& voiceID, const std::vector<std::string>& files,
                   const npcs::NPC& npc) {
  if (voiceID.empty()) return;
  // Style and age are worked out before the lock is taken, because they call into the persona and
  // NPC code, which should not run while the library is held.
  std::string style = styleTextOf(npc);
  std::int64_t age = ageOf(npc);
  LibraryLock lib;
  if (int at = findVoice(*lib, engine, voiceID); at >= 0) {
    auto& entry = lib->voices[static_cast<std::size_t>(at)];
    // A known voice only gains reference files when it has none. Its prompt, age, accent and style
    // stay as first entered, even if this person's have changed.
    if (entry.Samples.empty()) {
      entry.Samples = files;
      lib.save();
    }
    return;
  }
  DesignedVoice v;
  v.Provider = engine;
  v.VoiceID = voiceID;
  v.Prompt = "cloned from the game voice of " + npc.Name;
  v.Male = npc.Male;
  v.Age = age;
  v.Accent = accentOf(style);
  v.Words = styleWords(style);
  v.For = npc.Name;
  v.Made = timeNow();
  v.Kind = "cloned";
  v.Style = style;
  v.Samples = files;
  lib->voices.push_back(std::move(v));
  lib.save();
}

bool dvFullFor(std::string_view engine) {
  LibraryLock lib;
  // Looked up with find, so that asking about an engine adds no entry for it.
  auto it = lib->limitHit.find(engine);
  return it != lib->limitHit.end() && it->second;
}

DesignedFor designedFor(std::string_view engine, std::string_view npcKey) {
  LibraryLock lib;
  // The key has the form "inworld|" plus the person's key. It is built as a std::string because
  // this map, unlike limitHit, has no transparent comparison.
  auto it = lib->assign.find(std::string(engine) + "|" + std::string(npcKey));
  if (it == lib->assign.end()) return {};
  return {it->second.VoiceID, it->second.Name, it->second.At, true, it->second.Score};
}

Json designedTable() {
  LibraryLock lib;
  // Grouped by voice id alone, so the engine part of the key plays no role here.
  std::map<std::string, std::vector<std::string>, std::less<>> usedBy;
  for (const auto& [key, a] : lib->assign) usedBy[a.VoiceID].push_back(a.Name);
  std::vector<std::pair<Time, Json>> rows;
  for (const auto& v : lib->voices) {
    Json row = Json::object();
    row["provider"] = v.Provider;
    row["voice_id"] = v.VoiceID;
    row["for"] = v.For;
    row["prompt"] = v.Prompt;
    row["male"] = v.Male;
    row["age"] = v.Age;
    row["accent"] = v.Accent;
    row["made"] = toJson(v.Made);
    if (auto u = usedBy.find(v.VoiceID); u != usedBy.end()) {
      auto names = u->second;
      std::sort(names.begin(), names.end());
      row["used_by"] = names;
    } else {
      row["used_by"] = nullptr;
    }
    row["kind"] = v.Kind.empty() ? std::string("designed") : v.Kind;
    row["style"] = v.Style;
    bool preview = !v.Preview.empty() && v.Preview != "-";
    if (!v.Samples.empty()) row["samples"] = v.Samples;
    else if (preview) row["samples"] = Json::array({v.Preview});
    else row["samples"] = nullptr;
    row["preview"] = preview;
    row["preview_url"] = v.PreviewURL;
    rows.emplace_back(v.Made, std::move(row));
  }
  // The rows are copies by now, so sorting and assembling them needs no lock. The stable sort
  // keeps voices of equal time in library order.
  lib.unlock();
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  Json out = Json::array();
  for (auto& [made, row] : rows) out.push_back(std::move(row));
  return out;
}

void forgetDesigned(const std::string& engine, const std::string& npcKey) {
  // Done before the library lock is taken, so that the lock is not held while the NPC store is at
  // work.
  npcs::withNPC(npcKey, [](npcs::NPC& npc) { npc.FirstVoice.clear(); });
  LibraryLock lib;
  std::string key = engine + "|" + npcKey;
  lib->assign.erase(key);
  // The time of the last failed design goes too, so no trace of it is left for this engine and
  // person.
  if (auto it = lib->designFailedAt.find(key); it != lib->designFailedAt.end()) lib->designFailedAt.erase(it);
  lib.save();
}

}  // namespace corvane::voices
