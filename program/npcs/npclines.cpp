#include "program/npcs/npclines.h"
#include "program/npcs/memorylines.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/localtime.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/jobs.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/base/log.h"
#include "program/npcs/companions_port.h"
#include "program/npcs/events_port.h"
#include "program/npcs/follow_marks.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/npcs/persona_port.h"
#include "program/npcs/plugins_port.h"
#include "program/npcs/vehicles_port.h"
#include "program/npcs/voice_port.h"

namespace corvane::npcs {
namespace {

// When people were dismissed and when their following changed, kept per program (a part).
struct LineMarks {
  std::mutex dismissMutex;                              // guards dismissed
  std::unordered_map<std::string, Time> dismissed;      // entity id or store key -> last dismissal
  std::mutex followMutex;                               // guards followChanged; never held with the store lock
  std::unordered_map<std::string, Time> followChanged;  // entity id, store key or UUID -> last change of following
};

LineMarks& marks() { return part<LineMarks>(); }

std::string memoryStamp(SystemTime t) {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm = platform::localTime(std::chrono::system_clock::to_time_t(t));
  int month = tm.tm_mon >= 0 && tm.tm_mon < 12 ? tm.tm_mon : 0;
  return fmt::format("{} {} {:02d}:{:02d}", months[month], tm.tm_mday, tm.tm_hour, tm.tm_min);
}

}  // namespace

void addHistory(std::string_view id, std::string_view speaker, std::string_view text) {
  if (!speaker.empty() && speaker != "player" && speaker != playerName()) {
    bool companion = false;
    withNPC(id, [&](NPC& n) { companion = n.Following || n.Guard; });
    if (companion) portOf<VehiclesPort>()->countDriveNag(std::string(id), std::string(text));
  }
  Time now = timeNow();
  withNPC(id, [&](NPC& n) {
    n.History.push_back(Line{now, SharedName(speaker), StoredText(text)});
    n.LastTalk = now;
    if (n.History.size() > kHistoryLines) {
      auto drop = static_cast<std::int64_t>(n.History.size() - kHistoryLines);
      n.History.erase(n.History.begin(), n.History.begin() + drop);
      n.Summarized = std::max<std::int64_t>(0, n.Summarized - drop);
    }
  });
}

std::string historyText(int n, const NPC& npc) {
  if (npc.History.empty()) return "(you haven't talked before)";
  if (n <= 0) return {};
  std::size_t start = npc.History.size() > static_cast<std::size_t>(n) ? npc.History.size() - n : 0;
  std::string out;
  for (std::size_t i = start; i < npc.History.size(); ++i) {
    if (!out.empty()) out += '\n';
    out += npc.History[i].Speaker + ": " + npc.History[i].Text;
  }
  return std::string(trimSpace(out));
}

void addMemory(std::string_view id, std::string_view text) {
  std::string line = memoryStamp(clock().now()) + ": " + std::string(text);
  withNPC(id, [&](NPC& n) {
    n.Memories.push_back(std::move(line));
    if (n.Memories.size() > kMemoryLines)
      n.Memories.erase(n.Memories.begin(), n.Memories.begin() + static_cast<long>(n.Memories.size() - kMemoryLines));
  });
}

void addMemoryUntrimmed(std::string_view id, std::string_view text) {
  std::string line = memoryStamp(clock().now()) + ": " + std::string(text);
  withNPC(id, [&](NPC& n) { n.Memories.push_back(std::move(line)); });
}

void markDismissed(std::string_view id) {
  Time now = timeNow();
  std::string key = npcKeyFor(id);
  auto& m = marks();
  std::lock_guard lock(m.dismissMutex);
  m.dismissed[std::string(id)] = now;
  if (!key.empty()) m.dismissed[key] = now;
}

bool dismissedSince(std::string_view id, const Time& t) {
  std::string key = npcKeyFor(id);
  auto& m = marks();
  std::lock_guard lock(m.dismissMutex);
  if (auto it = m.dismissed.find(std::string(id)); it != m.dismissed.end() && it->second > t) return true;
  if (!key.empty())
    if (auto it = m.dismissed.find(key); it != m.dismissed.end() && it->second > t) return true;
  return false;
}

namespace {
// The names under which a person's follow change is kept besides the id given: its store key and its
// UUID, which neither a new entity nor a new key changes.
std::pair<std::string, std::string> followNames(std::string_view id) {
  std::lock_guard lock(storeMutex());
  const NPC* npc = lookup(id);
  return npc ? std::pair{npc->Key, npc->UUID} : std::pair<std::string, std::string>{};
}
}  // namespace

namespace {
// Marks the person among those whose following the program set, under the store lock, where a snapshot
// read checks it: a read that took the follow marks just before this change must still leave the record
// alone. Returns the names as followNames does.
std::pair<std::string, std::string> markFollowSetHere(std::string_view id) {
  std::lock_guard lock(storeMutex());
  auto& marked = followSetInStore();
  marked.insert(std::string(id));
  const NPC* npc = lookup(id);
  if (!npc) return {};
  for (const std::string* name : {&npc->Key, &npc->UUID})
    if (!name->empty()) marked.insert(*name);
  return {npc->Key, npc->UUID};
}
}  // namespace

void noteFollowChanged(std::string_view id) {
  auto [key, uuid] = markFollowSetHere(id);  // the store lock first: the follow lock is never held with it
  Time now = timeNow();
  auto& m = marks();
  std::lock_guard lock(m.followMutex);
  m.followChanged[std::string(id)] = now;
  if (!key.empty()) m.followChanged[key] = now;
  if (!uuid.empty()) m.followChanged[uuid] = now;
}

Time followChangedAt(std::string_view id) {
  auto [key, uuid] = followNames(id);
  auto& m = marks();
  std::lock_guard lock(m.followMutex);
  Time at;
  for (const std::string& name : {std::string(id), key, uuid})
    if (auto it = m.followChanged.find(name); !name.empty() && it != m.followChanged.end())
      at = std::max(at, it->second);
  return at;
}

std::unordered_set<std::string> followManaged() {
  auto& m = marks();
  std::lock_guard lock(m.followMutex);
  std::unordered_set<std::string> out;
  out.reserve(m.followChanged.size());
  for (const auto& [id, at] : m.followChanged) out.insert(id);
  return out;
}

void setFollowing(std::string_view idView, bool following) {
  std::string id(idView);
  bool bodyguard = following && C()->CompanionScript != "follow";
  std::string player = playerName();
  noteFollowChanged(id);
  withNPC(id, [&](NPC& n) {
    auto& marked = followSetInStore();
    for (const std::string* name : {&id, &n.ID, &n.Key, &n.UUID})
      if (!name->empty()) marked.insert(*name);
    n.Following = following;
    n.Guard = following && bodyguard;
    if (!following) {
      n.Captive = false;
      n.Waiting = false;
    }
  });
  // In order and never dropped: a follow and the stop right after it must end on the stop, and a
  // crowd of visitors taken along at once must each get their packages.
  keepInLane(Lane::Records, "companionPackages", [id, following, bodyguard](std::stop_token) {
    portOf<CompanionsPort>()->companionPackages(id, following, bodyguard);
  });
  if (following) portOf<PluginsPort>()->weaponCheck(id);  // starts a job of its own
  // A start is made persistent and saved after two minutes of following; a stop is saved at once.
  // It may wait minutes before it makes a follower persistent: a job.
  (void)startJob("followTimer", [id, following](std::stop_token stop) {
    if (following) {
      if (!clock().sleepFor(kFollowBeforePersist, stop)) return;
      bool stillFollowing = false;
      withNPC(id, [&](NPC& n) { stillFollowing = n.CVID.empty() && (n.Following || n.Guard); });
      if (stillFollowing) (void)persistNPC(id, "has been following " + playerName());
    }
    saveNPCStore();
  });
  std::string what = !following  ? "stopped following " + player
                     : bodyguard ? "became " + player + "'s bodyguard"
                                 : "started following " + player;
  if (portOf<EventsPort>().isSet()) {
    Event e;
    e.Type = "follower_changed";
    e.Data = Json{{"following", following}, {"bodyguard", following && bodyguard}};
    e.Originator = id;
    e.Target = "player";
    e.Text = npcName(id) + " " + what;
    e.Importance = 3;
    e.ShortLived = true;
    // Its witnesses keep a memory of it: work that keeps data, so it waits for room rather than being
    // dropped when a crowd of visitors is taken along at once, and comes after the packages above.
    keepInLane(Lane::Records, "followerEvent",
               [e = std::move(e)](std::stop_token) { portOf<EventsPort>()->emitEvent(e); });
  }
}

std::string voiceHash(std::int64_t gameVoice) { return fmt::format("{:08X}", static_cast<std::uint32_t>(gameVoice)); }

std::string voiceFor(const NPC& npc) {
  auto c = C();
  std::string seed = npc.Key;
  bool gemini = c->TTSEngine == "gemini";
  if (npc.GameVoice != 0) {
    seed = voiceHash(npc.GameVoice);
    if (auto it = c->VoiceOverrides.find(seed); it != c->VoiceOverrides.end() && !it->second.empty())
      if (!gemini || portOf<VoicePort>()->geminiVoiceOK(it->second)) return it->second;
  }
  std::vector<std::string> pool;
  if (gemini) {
    pool = portOf<VoicePort>()->geminiPool(npc.Male);
  } else {
    pool = npc.Male ? c->MaleVoices : c->FemaleVoices;
    if (pool.empty()) pool = portOf<VoicePort>()->defaultVoicePool(npc.Male);
  }
  if (pool.empty()) return {};
  return pool[seeded(seed, "voice") % pool.size()];
}

std::vector<VoiceRow> voiceTable() {
  std::vector<NPC> people = allNPCs();
  std::map<std::string, std::string> overrides = [] {
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : C()->VoiceOverrides) out[k] = v;
    return out;
  }();
  std::vector<VoiceRow> rows;
  std::unordered_map<std::string, std::size_t> byHash;
  auto& voicePort = portOf<VoicePort>();
  for (const auto& p : people) {
    if (p.GameVoice == 0) continue;
    std::string hash = voiceHash(p.GameVoice);
    auto [it, fresh] = byHash.try_emplace(hash, rows.size());
    if (fresh) {
      VoiceRow row;
      row.Hash = hash;
      row.Male = p.Male;
      row.TTS = voiceFor(p);
      if (auto o = overrides.find(hash); o != overrides.end()) row.Override = o->second;
      rows.push_back(std::move(row));
    }
    VoiceRow& row = rows[it->second];
    ++row.Peds;
    std::string kind = voicePort->effectiveVoiceKind(p);
    if (kind != "stock" && kind != "override") ++row.Own;
    if (!p.FirstSeen.isZero() && (row.FirstSeen.isZero() || p.FirstSeen < row.FirstSeen)) row.FirstSeen = p.FirstSeen;
    if (p.LastSeen > row.LastSeen) row.LastSeen = p.LastSeen;
    if (row.Names.size() < 4) row.Names.push_back(p.Name);
  }
  for (auto& row : rows) {
    for (const auto& file : voicePort->sampleFiles(row.Hash)) {
      std::error_code ec;
      auto written = std::filesystem::last_write_time(file, ec);
      if (ec) continue;
      Time t(std::chrono::time_point_cast<Duration>(std::chrono::file_clock::to_sys(written)));
      if (row.RecordedAt.isZero() || t < row.RecordedAt) row.RecordedAt = t;
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const VoiceRow& a, const VoiceRow& b) { return a.Peds > b.Peds; });
  return rows;
}

std::string describePersona(const NPC& npc) {
  std::string lens = portOf<PersonaPort>()->traitsLens(8, npc);
  const char* sex = npc.Male ? "man" : "woman";
  std::string out;
  if (npc.Bio && !npc.Bio->Summary.empty()) {
    out = fmt::format("{}, a {} in Vice City. {} Traits: {}.", npc.Name, sex, npc.Bio->Summary, lens);
  } else {
    std::string traits;
    for (const auto& t : npc.Traits) traits += (traits.empty() ? "" : ", ") + t;
    out = fmt::format("{}, a {}-year-old {} from Vice City; {}; personality: {}", npc.Name, npc.Age, sex,
                      npc.Occupation, traits);
    if (!visitorKind(npc).empty())
      if (auto at = out.find("from Vice City"); at != std::string::npos)
        out.replace(at, std::string_view("from Vice City").size(), "visiting Vice City");
    if (!npc.PedType.empty()) out += " (the game made them: " + npc.PedType + ")";
    out += ". Traits: " + lens + ".";
  }
  if (std::string note = portOf<PersonaPort>()->sexualNote(npc); !note.empty()) out += " " + note;
  return out;
}

}  // namespace corvane::npcs
