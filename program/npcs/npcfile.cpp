#include "program/npcs/npcfile.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "program/chains/chains.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/npcs/names.h"
#include "program/npcs/npchooks.h"
#include "program/npcs/npcstore.h"

namespace corvane::npcs {
namespace {


// The periodic saver, started by the first load and stopped by the exit save.
class Saver {
 public:
  void startOnce() {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  void stop() {
    std::jthread t;
    {
      std::lock_guard lock(mutex_);
      t = std::move(thread_);
    }
    if (t.joinable()) {
      t.request_stop();
      wake_.notify_all();
    }
  }

 private:
  void run(std::stop_token stop) {
    for (;;) {
      {
        std::unique_lock lock(waitMutex_);
        clock().waitFor(lock, wake_, kSaveEvery, stop, [] { return false; });
      }
      if (stop.stop_requested()) return;
      try {
        saveNPCStore();
        npcPoints().saveRelations();
      } catch (const std::exception& e) {
        logf("npc saver: {}", e.what());
      }
    }
  }
  std::mutex mutex_;  // guards started_ and thread_
  bool started_ = false;
  std::mutex waitMutex_;  // the saver's own wait
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: stopped and joined before the members it uses are destroyed
};

// The persistence of a program's store (a part): made at the first load, after the store, so it is
// destroyed (and its saver joined) before the store.
struct Persistence {
  std::mutex saveMutex;  // serialises saves: one selection and write at a time; taken before the store lock
  bool fileProtected = false;  // guarded by saveMutex: an undecodable file stayed in place; do not overwrite it
  Saver saver;  // last: stopped and joined before the members it uses are destroyed
};
Persistence& persistence() { return part<Persistence>(); }
Saver& saver() { return persistence().saver; }

int cvNumber(const std::string& cvid) {
  if (!cvid.starts_with("cv-")) return 0;
  int n = 0;
  auto [p, ec] = std::from_chars(cvid.data() + 3, cvid.data() + cvid.size(), n);
  return ec == std::errc() && p == cvid.data() + cvid.size() ? n : 0;
}

std::optional<std::string> readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

}  // namespace

std::string encodeStore(const std::map<std::string, std::shared_ptr<NPC>>& records) {
  // Written member by member: an ordered JSON object looks its keys up one by one, which for thousands
  // of people costs more than the records themselves.
  std::string text = "{";
  bool first = true;
  for (const auto& [key, npc] : records) {
    if (!first) text += ',';
    first = false;
    text += dumpJson(Json(key));
    text += ':';
    text += dumpJson(npcToJson(*npc));
  }
  text += '}';
  return text;
}

std::filesystem::path npcStorePath() { return chainDir() / "npcs.json"; }

void loadNPCStore() {
  auto held = holdChain();
  loadNPCStoreHeld();
}

void saveNPCStore() {
  auto held = holdChain();
  saveNPCStoreHeld();
}

void stopNPCSaver() { saver().stop(); }

void loadNPCStoreHeld() {
  saver().startOnce();
  auto path = npcStorePath();
  std::error_code ec;
  bool exists = std::filesystem::exists(path, ec);
  auto text = exists ? readWhole(path) : std::nullopt;
  Json doc;
  std::string problem;
  if (exists && !text) {
    problem = "unreadable";
  } else if (text) {
    auto parsed = parseJsonText(*text);
    if (!parsed) problem = parsed.error().message;
    else if (!parsed->is_object()) problem = "not an object of records";
    else doc = std::move(*parsed);
  }
  {
    std::lock_guard lock(persistence().saveMutex);
    persistence().fileProtected = false;
    if (!problem.empty()) {
      auto aside = path;
      aside.replace_filename("npcs.bad.json");
      std::filesystem::rename(path, aside, ec);
      if (ec) {
        persistence().fileProtected = true;
        logf("{} could not be loaded ({}) nor moved aside; it is left as it is and not saved over", path.string(),
             problem);
      } else {
        logf("{} could not be loaded ({}); kept as {}", path.string(), problem, aside.string());
      }
    }
  }
  if (!doc.is_object()) return;
  int highest = 0;
  {
    std::lock_guard lock(storeMutex());
    auto& maps = storeMaps();
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      if (!it.value().is_object()) continue;
      auto npc = std::make_shared<NPC>();
      std::string ignored;  // a field of the wrong type keeps its default; the rest is taken
      fromJson(it.value(), *npc, ignored);
      if (npc->Key.empty()) npc->Key = it.key();
      if (!npc->CVID.empty()) {
        npc->ID.clear();
        npc->Despawned = true;
        highest = std::max(highest, cvNumber(npc->CVID));
      }
      ensureIdentity(*npc);
      repairFromBio(*npc);
      npcPoints().namesFromPersistReason(*npc);
      if (npc->First.empty()) {
        splitNameParts(*npc);
        applyName(*npc);
      }
      if (!npc->ModelName.empty()) npcPoints().enforceModelJob(*npc);
      if (!npc->ID.empty()) maps.ids[npc->ID] = npc->Key;
      maps.records[npc->Key] = std::move(npc);
    }
  }
  // A lost or damaged chain.json must not hand out a persistent number twice.
  keepChainNumberAbove(highest);
}

void saveNPCStoreHeld() {
  std::lock_guard saving(persistence().saveMutex);
  // Under the store lock only the selection and a copy of what is kept: the copy is the consistent
  // picture the file shows, and encoding thousands of long histories takes far longer than copying them.
  std::map<std::string, std::shared_ptr<NPC>> kept;
  {
    std::lock_guard lock(storeMutex());
    auto& maps = storeMaps();
    const auto now = clock().now();
    std::unordered_map<std::string, std::shared_ptr<NPC>> live;
    live.reserve(maps.records.size());
    for (auto& [key, npc] : maps.records) {
      bool keep = npc->Persistent || (!npc->LastSeen.isZero() && now - npc->LastSeen.at() < kKeepUnseen);
      if (keep) {
        kept.emplace(key, std::make_shared<NPC>(*npc));
        live.emplace(key, npc);
      } else if (!npc->ID.empty()) {
        if (auto it = maps.ids.find(npc->ID); it != maps.ids.end() && it->second == key) maps.ids.erase(it);
      }
    }
    std::swap(maps.records, live);  // the dropped records go with `live` after the lock is released
  }
  std::string text;
  try {
    text = encodeStore(kept);
  } catch (const std::exception& e) {
    logf("npc store: encoding failed: {}", e.what());
    return;
  }
  if (persistence().fileProtected) return;
  auto path = npcStorePath();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  (void)platform::writeFileAtomic(path, text);
}

std::string fileNameForKey(const std::string& key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 c == '.';
    out += plain ? c : '_';
  }
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}

}  // namespace corvane::npcs
