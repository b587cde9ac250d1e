// The couples store: the state, its file in the save chain's folder, and the small operations every
// other part of the plug-in goes through.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "platform/files.h"
#include "platform/localtime.h"
#include "program/base/background.h"
#include "program/base/damaged.h"
#include "program/base/hub.h"
#include "program/base/jsonstream.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/chains/chains.h"
#include "program/events/bus.h"
#include "program/npcs/gameclock.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/plugins/hearts.h"
#include "program/plugins/hearts_time.h"
#include "program/voices/matching.h"

namespace corvane::plugins {
namespace {

// One blank per level, Go-style numbers, <, > and & escaped; a log never filled is null.
constexpr JsonStyle kFileStyle{
    .indent = 1, .numbers = JsonStyle::Numbers::Go, .escapeHtml = true, .emptyListsAsNull = true};
// hrtNote drops the oldest lines beyond this count, which also bounds the log in the saved file.
constexpr std::size_t kLogLines = 40;

// What the rest of the code knows about a status. active means the two are together now, committed
// means a second partner is cheating unless the pair is open, rank orders partners and settles
// merges, and after is the status a break-up leads to.
struct StatusRow {
  std::string_view status, label;
  bool active, committed;
  int rank;
  std::string_view after;
};
// The status strings are what the save file holds, so renaming one orphans saved pairs: rowOf
// would no longer find them. A hookup is active but not committed, so having one doesn't make
// another romance secret.
constexpr std::array<StatusRow, 8> kStatuses{{
    {"hookup", "casual lovers (hooking up)", true, false, 1, "ex_lover"},
    {"dating", "dating", true, true, 2, "ex"},
    {"engaged", "engaged", true, true, 3, "jilted"},
    {"married", "married", true, true, 4, "divorced"},
    {"ex_lover", "ex-lovers", false, false, 0, ""},
    {"ex", "exes (broke up)", false, false, 0, ""},
    {"jilted", "jilted (the engagement was called off)", false, false, 0, ""},
    {"divorced", "divorced", false, false, 0, ""},
}};

// Gives nullptr for an unknown or empty status; the helpers built on it turn that into rank 0,
// false or an empty string.
const StatusRow* rowOf(std::string_view status) {
  for (const auto& r : kStatuses)
    if (r.status == status) return &r;
  return nullptr;
}

int rankOf(std::string_view status) {
  const StatusRow* r = rowOf(status);
  return r ? r->rank : 0;
}

// Whether text is one JSON object with a "pairs" member that is an object.
enum class FileShape { Damaged, NoCouples, Good };
// Broken JSON and a top level that is no object are Damaged. A missing or null "pairs", as in
// {"log":[]}, is NoCouples. hrtLoad puts both aside and differs only in the wording of its log
// line.
FileShape shapeOf(std::string_view text) {
  auto tree = parseJsonText(text);
  if (!tree || !tree->is_object()) return FileShape::Damaged;
  auto it = tree->find("pairs");
  if (it == tree->end() || it->is_null()) return FileShape::NoCouples;
  return FileShape::Good;
}

// Lets hrtSet, which runs under the hearts mutex, hand an event over without emitting it under
// that mutex. The work must own what it uses, as it can outlive the caller.
void later(std::string_view name, std::function<void()> work) {
  runInBackground(name, [work = std::move(work)](std::stop_token) { work(); });
}

}  // namespace

HeartsStore& heartsStore() { return part<HeartsStore>(); }
HeartsPoints& heartsPoints() { return part<HeartsPoints>(); }

// Takes the mutex before loading, so two threads can't both read the file, and whoever holds a
// HeartsLock sees loaded state.
HeartsLock::HeartsLock() : store(heartsStore()), lock_(store.mutex) { hrtLoad(store); }

std::filesystem::path hrtFile() { return chainDir() / "plugin_hearts.json"; }

// Reads the file once per chain; the caller holds the store's mutex. loaded is set before the
// read, so a missing or damaged file isn't tried again at each lock until hrtClear or hrtReload
// resets it.
void hrtLoad(HeartsStore& store) {
  if (store.loaded) return;
  store.loaded = true;
  // The folder is remembered here and hrtSave writes to it, so a later change of chainDir()
  // doesn't send these couples into another chain's folder.
  store.dir = chainDir();
  store.fileProtected = false;
  const auto path = store.dir / "plugin_hearts.json";
  removeStaleTemporary(path);
  std::error_code ec;
  // A chain without a file is a normal start with the state as it stands.
  if (!std::filesystem::exists(path, ec)) return;
  auto text = platform::readWholeFile(path);
  const FileShape shape = text ? shapeOf(*text) : FileShape::Damaged;
  if (shape == FileShape::Good) {
    // Decoding goes into a separate state. An error is logged, and what did decode is still taken
    // over.
    HrtState loaded;
    if (auto decoded = decodeJson(*text, loaded); !decoded)
      logf("{}: {}; that value was left out", path.string(), decoded.error().message);
    HrtState& s = store.state;
    s.Pairs = std::move(loaded.Pairs);
    s.Log = std::move(loaded.Log);
    s.LastMatch = loaded.LastMatch;
    s.Seen = std::move(loaded.Seen);
    s.Items = std::move(loaded.Items);
    s.Dates = std::move(loaded.Dates);
    s.DateDay = std::move(loaded.DateDay);
    if (!loaded.Checked.empty()) s.Checked = std::move(loaded.Checked);
    // A pair with neither id stored gets them back from its key: "x|y" gives A "x" and B "y".
    // Without them hrtPartners could not match the pair to anyone.
    for (auto& [key, couple] : s.Pairs)
      if (couple.A.empty() && couple.B.empty()) {
        auto bar = key.find('|');
        if (bar != std::string::npos) couple.A = key.substr(0, bar), couple.B = key.substr(bar + 1);
      }
    return;
  }
  // A file that holds no couples, or cannot be read, would be replaced by the next save: keep it aside.
  const char* problem = shape == FileShape::NoCouples ? "no couples" : "unreadable";
  if (auto aside = moveDamagedAside(path, "plugin_hearts"); aside) {
    logf("{} could not be loaded ({}); kept as {}", path.string(), problem, aside->string());
  } else {
    // From here hrtSave refuses to write, so changes live in memory alone until a later load
    // clears the flag.
    store.fileProtected = true;
    logf("{} could not be loaded ({}) nor moved aside; it is left as it is and not written over", path.string(),
         problem);
  }
}

// Writes the whole state; the caller holds the mutex. The outcome is left in failing: empty after
// success, the last error otherwise.
void hrtSave(HeartsStore& store) {
  // Set before the attempt, so after a failure the tick waits its 30 seconds too instead of
  // retrying at each run.
  store.savedAt = timeNow();
  // The lambda gathers the early exits, TRY's included, into one result that is handled once
  // below.
  auto written = [&]() -> Result<void> {
    if (store.fileProtected) return fail("the damaged plugin_hearts.json is not written over");
    auto text = TRY(encodeJson(store.state, kFileStyle));
    const auto path = store.dir / "plugin_hearts.json";
    std::error_code ec;
    // The error code isn't looked at: if the folder can't be made, the write after it fails and
    // reports that.
    std::filesystem::create_directories(store.dir, ec);
    return platform::writeFileAtomic(path, text);
  }();
  if (written) {
    ++store.writes;
    store.failing.clear();
    return;
  }
  // A repeated error is logged once. A success clears failing, so the same error is logged again
  // if it comes back.
  if (written.error().message != store.failing) logf("hearts: the save failed: {}", written.error().message);
  store.failing = written.error().message;
}

// Locks the mutex directly because a HeartsLock would load a file just to save it again. State
// that was never loaded, or whose file is protected, counts as success and doesn't hold up the
// switch.
Result<void> hrtSaveForSwitch() {
  HeartsStore& store = heartsStore();
  std::lock_guard lock(store.mutex);
  if (!store.loaded || store.fileProtected) return {};
  hrtSave(store);
  if (!store.failing.empty()) return fail(store.failing);
  return {};
}

// Drops the state without saving, so hrtSaveForSwitch has to come first if the latest changes
// matter. The next HeartsLock then loads from whatever chainDir() gives at that time.
void hrtClear() {
  HeartsStore& store = heartsStore();
  std::lock_guard lock(store.mutex);
  store.state = HrtState{};
  store.cheated.clear();
  store.loaded = false;
  store.failing.clear();
}

// Like hrtClear, but loads again under the same lock, so no other thread finds the store empty in
// between.
void hrtReload() {
  HeartsStore& store = heartsStore();
  std::lock_guard lock(store.mutex);
  store.state = HrtState{};
  store.cheated.clear();
  store.loaded = false;
  hrtLoad(store);
}

// The smaller id goes first, so ("b", "a") and ("a", "b") both give "a|b" and a pair has one entry
// whoever is named first.
std::string hrtPairKey(std::string_view a, std::string_view b) {
  if (b < a) std::swap(a, b);
  return std::string(a) + "|" + std::string(b);
}

std::string hrtLabel(std::string_view status) {
  const StatusRow* r = rowOf(status);
  return r ? std::string(r->label) : std::string();
}
bool hrtActive(std::string_view status) {
  const StatusRow* r = rowOf(status);
  return r && r->active;
}
bool hrtCommitted(std::string_view status) {
  const StatusRow* r = rowOf(status);
  return r && r->committed;
}
std::string hrtAfterBreakUp(std::string_view status) {
  const StatusRow* r = rowOf(status);
  return r ? std::string(r->after) : std::string();
}

// Copies the name while the people store is locked, since the record may change afterwards. An id
// without a record is returned as it is, so a line still names someone.
std::string hrtName(std::string_view id) {
  if (id == kPlayer) return npcs::playerName();
  {
    std::lock_guard lock(npcs::storeMutex());
    if (const npcs::NPC* npc = npcs::readRecordHeld(id)) return npc->Name;
  }
  return std::string(id);
}

void hrtNote(HrtState& state, const std::string& text) {
  std::tm tm = platform::localTime(std::chrono::system_clock::to_time_t(clock().now()));
  state.Log.push_back(fmt::format("{:02d}:{:02d}  {}", tm.tm_hour, tm.tm_min, text));
  // With 41 lines this erases the first one and keeps the newest 40.
  if (state.Log.size() > kLogLines) state.Log.erase(state.Log.begin(), state.Log.end() - kLogLines);
  publish("action", "Tidal Hearts", text);
}

// The pointers lead into the Pairs map: adding pairs leaves them valid, erasing or replacing the
// map doesn't. Use them under the lock. The stable sort puts higher ranks first and keeps key
// order among equals.
std::vector<HrtPair*> hrtPartners(HrtState& state, std::string_view id) {
  std::vector<HrtPair*> out;
  for (auto& [key, couple] : state.Pairs)
    if ((couple.A == id || couple.B == id) && hrtActive(couple.Status)) out.push_back(&couple);
  std::stable_sort(out.begin(), out.end(),
                   [](const HrtPair* x, const HrtPair* y) { return rankOf(x->Status) > rankOf(y->Status); });
  return out;
}

// Finds ended pairs as well, so callers check hrtActive before treating the result as a partner.
// It adds nothing when there is no pair.
HrtPair* hrtWithPlayerLocked(HrtState& state, const std::string& key) {
  auto it = state.Pairs.find(hrtPairKey(kPlayer, key));
  return it == state.Pairs.end() ? nullptr : &it->second;
}

// The one path by which a pair is created or changes status; it also writes the log, memories,
// event and file. state must be the store's own, under its mutex, because the save at the end
// writes heartsStore(). What a caller sets on the returned pair afterwards waits for a later save.
HrtPair& hrtSet(HrtState& state, const std::string& a, const std::string& b, const std::string& status,
                std::string_view why) {
  const std::string& lo = b < a ? b : a;
  const std::string& hi = b < a ? a : b;
  const std::string key = lo + "|" + hi;
  // A pair that exists keeps its affection, settlement and history, so exes who reunite don't
  // start over at 55.
  auto [it, made] = state.Pairs.try_emplace(key);
  HrtPair& c = it->second;
  if (made) {
    c.A = lo, c.B = hi;
    c.Affection = 55;
    c.Since = c.LastTouch = timeNow();
  }
  c.AName = hrtName(lo);
  c.BName = hrtName(hi);
  const std::string was = c.Status;
  c.Status = status;
  // Runs when two people get together, not when a couple moves up: dating to engaged keeps Since
  // and SinceGame. hrtMatch relies on this, as its waits count from the start of the romance.
  if (hrtActive(status) && !hrtActive(was)) {
    c.Since = timeNow();
    if (auto game = hrtGameNow(); !game.isZero()) c.SinceGame = game;
    c.Secret = false;
    // Secret if either one has another committed partner who hasn't agreed to an open
    // relationship. If A is married to X and starts a hookup with B, the new pair is secret and
    // known to A and B. c is already active and so in the list, hence the pointer test.
    for (const std::string* id : {&lo, &hi})
      for (HrtPair* other : hrtPartners(state, *id))
        if (other != &c && hrtCommitted(other->Status) && !other->Open) {
          c.Secret = true;
          c.KnownBy = {lo, hi};
        }
  }
  if (!hrtActive(status)) c.Open = false, c.Secret = false;
  if (status == "married" || status == "engaged") c.Secret = false;
  const std::string label = hrtLabel(status);
  hrtNote(state, fmt::format("{} & {}: {}{}", c.AName, c.BName, label, why.empty() ? "" : fmt::format(" ({})", why)));
  const std::string news =
      fmt::format("{} and {} are now {}{}", c.AName, c.BName, label, c.Secret ? " (secretly)" : "");
  // The player has no record to hold memories, so an NPC's lover is told and the player is
  // skipped.
  for (const std::string* id : {&lo, &hi})
    if (*id != kPlayer) npcs::addMemory(*id, news + ".");
  // An event would give a secret affair away to its listeners, so none goes out.
  if (!c.Secret) {
    events::EventArgs e{.Type = "relationship_changed",
                        .Data = {{"a", c.AName}, {"b", c.BName}, {"status", status}, {"was", was}},
                        .Originator = lo,
                        .Target = hi,
                        .Text = news,
                        .Importance = 4};
    later("heartsEvent", [e = std::move(e)]() mutable { events::emitEvent(std::move(e)); });
  }
  hrtSave(heartsStore());
  return c;
}

// Adds affection within a daily allowance that restarts when the game day changes. With cap 12 and
// 11 already gained, a gain of 1.5 adds 1. Losses skip the cap and give no allowance back. Callers
// pass a higher cap for stronger gestures, but they all draw on the same DayGain.
void hrtGain(HrtPair& couple, double delta, double cap) {
  const std::string today = hrtDayKey();
  if (today != couple.DayKey) couple.DayKey = today, couple.DayGain = 0;
  if (delta > 0) {
    delta = std::min(delta, std::max(0.0, cap - couple.DayGain));
    couple.DayGain += delta;
  }
  couple.Affection = std::clamp(couple.Affection + delta, 0.0, 100.0);
  // Contact counts even when the cap left nothing to gain, so the neglect clock restarts.
  couple.LastTouch = timeNow();
}

std::string hrtHowMet(bool young) {
  static constexpr std::array<std::string_view, 15> kPhrases{"met at work",
                                                             "met through friends",
                                                             "met at a bar on Ocean Beach",
                                                             "met on a dating app",
                                                             "neighbors who got talking",
                                                             "met at the gym",
                                                             "met at a friend's party",
                                                             "met at church",
                                                             "high school sweethearts",
                                                             "met at a wedding",
                                                             "met on vacation in the Keys",
                                                             "met at school",
                                                             "met in college",
                                                             "met at a club",
                                                             "met online"};
  // The last four phrases, from "met at school" on, are kept for young couples, so the order of
  // the list matters and both counts must follow a change to it.
  return std::string(kPhrases[randomBelow(young ? 15 : 11)]);
}

std::string hrtTogether(std::string_view status, bool young) {
  if (status == "dating") {
    static constexpr std::array<std::string_view, 4> kDating{"a few months", "about a year", "two years",
                                                             "a few weeks"};
    return std::string(kDating[randomBelow(4)]);
  }
  if (status == "engaged") return fmt::format("together {} years, engaged", randomBetween(1, 4));
  if (status == "married") return fmt::format("married about {} years", randomBetween(2, young ? 5 : 23));
  return "a few weeks, nothing official";
}

// Decides once whether two people seen together are a couple. The tick calls it at each run for
// the same people, and Checked keeps that from becoming a fresh roll every few seconds.
void hrtCouple(HrtState& state, const npcs::NPC& a, const npcs::NPC& b) {
  if (a.Key.empty() || b.Key.empty() || a.Police || b.Police) return;
  const std::string key = hrtPairKey(a.Key, b.Key);
  if (state.Checked.contains(key)) return;
  // Marked before the tests below, so a pair turned down for age, partners or luck isn't rolled
  // again while the mark stays.
  state.Checked[key] = true;
  const std::int64_t ageA = voices::ageOf(a), ageB = voices::ageOf(b);
  // An age below 1 counts as neither minor nor young, and it also switches off the 15-year gap
  // test.
  auto minor = [](std::int64_t age) { return age >= 1 && age <= 17; };
  if (minor(ageA) || minor(ageB)) return;
  if (ageA > 0 && ageB > 0 && std::abs(ageA - ageB) > 15) return;
  if (!hrtPartners(state, a.Key).empty() || !hrtPartners(state, b.Key).empty()) return;
  if (randomUnit() > 0.33) return;
  auto young = [](std::int64_t age) { return age >= 1 && age <= 26; };
  const bool isYoung = young(ageA) || young(ageB);
  // One roll picks the status. Without a young partner, 0.2 is married, 0.4 engaged, 0.7 hookup,
  // and 0.5 or 0.9 dating. With one, 0.2 and 0.4 fall through to dating while 0.7 is still a
  // hookup.
  const double r = randomUnit();
  std::string status = "dating";
  if (!isYoung && r < 0.35) status = "married";
  else if (!isYoung && r < 0.45) status = "engaged";
  else if (r >= 0.65 && r < 0.8) status = "hookup";
  // hrtSet starts a new pair at 55, so the imported affection and history must be set after it.
  HrtPair& c = hrtSet(state, a.Key, b.Key, status, "out together");
  c.Imported = true;
  c.Affection = 50 + static_cast<double>(randomBetween(0, 39));
  c.HowMet = hrtHowMet(isYoung);
  c.Together = hrtTogether(status, isYoung);
}

// Keeps Checked from growing with passers-by whose records are gone. It does nothing while the
// loaded couples belong to a different folder than the current chain.
void hrtForgetUnseeable(HeartsStore& store) {
  HrtState& s = store.state;
  if (s.Checked.empty() || store.dir != chainDir()) return;
  auto passerBy = [](std::string_view id) { return id != kPlayer && !id.starts_with("cv:") && !id.starts_with("pc:"); };
  // Held for the whole walk, as each readRecordHeld needs it. An empty people store ends the work,
  // since every passer-by would look gone.
  std::lock_guard lock(npcs::storeMutex());
  // Read only: the maps are not taken, so the store's indexes stay as they are.
  if (npcs::recordCountHeld() == 0) return;
  std::erase_if(s.Checked, [&](const auto& entry) {
    const std::string_view key = entry.first;
    const auto bar = key.find('|');
    // One missing passer-by is enough to drop the entry. A key without a bar has an empty second
    // id, which is skipped.
    for (std::string_view id :
         {key.substr(0, bar), bar == std::string_view::npos ? std::string_view() : key.substr(bar + 1)})
      if (!id.empty() && passerBy(id) && !npcs::readRecordHeld(id)) return true;
    return false;
  });
}

std::string hrtDayKey() { return hrtDayKeyOf(hrtGameNow()); }

// An unknown game time gives an empty key. Otherwise the day is zero-padded, such as 2031-04-07.
std::string hrtDayKeyOf(const Time& game) {
  if (game.isZero()) return {};
  const auto day = std::chrono::floor<std::chrono::days>(game.at());
  const std::chrono::year_month_day ymd{day};
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

}  // namespace corvane::plugins

namespace corvane::plugins {
namespace {

// Two couples of one pair (a person's old key and new key each had one with the same partner) become
// one: the relationship that ranks higher leads (the one already under the key on a tie), and what either
// holds that the other lacks is kept: a settlement owed, who knows of an affair, the latest contact.
void mergeCouple(HrtPair& kept, HrtPair&& other) {
  if (rankOf(other.Status) > rankOf(kept.Status)) std::swap(kept, other);
  // The sums add up: 500 owed in one pair and 200 in the other leave 700.
  kept.Settle += other.Settle;
  for (auto& id : other.KnownBy)
    if (std::find(kept.KnownBy.begin(), kept.KnownBy.end(), id) == kept.KnownBy.end()) kept.KnownBy.push_back(id);
  if (kept.LastTouch < other.LastTouch) kept.LastTouch = other.LastTouch;
}

template <class Map>
void rekeyMap(Map& map, const std::string& from, const std::string& to) {
  auto it = map.find(from);
  if (it == map.end()) return;
  // Moved out before the erase destroys it. An entry already under the new key is overwritten by
  // this one.
  auto value = std::move(it->second);
  map.erase(it);
  map.insert_or_assign(to, std::move(value));
}

}  // namespace

// Moves what the store holds about a person to a new key: pairs, who knows of affairs, rolled
// pairs, counters and cheating. It rebuilds the keyed maps because a key is part of the map's
// order and can't be edited in place.
void hrtRekey(const std::string& from, const std::string& to) {
  if (from == to || from.empty() || to.empty()) return;
  HeartsLock held;
  HrtState& s = held.state();
  bool changed = false;
  std::map<std::string, HrtPair> pairs;
  for (auto& [key, c] : s.Pairs) {
    if (c.A == from || c.B == from) {
      changed = true;
      std::string a = c.A == from ? to : c.A, b = c.B == from ? to : c.B;
      // Renaming "b" to "z" in "b|x" gives z and x, which must swap to keep the smaller id first.
      // The names swap along, or AName would belong to B.
      if (b < a) std::swap(a, b), std::swap(c.AName, c.BName);
      c.A = a, c.B = b;
    }
    for (auto& k : c.KnownBy)
      if (k == from) k = to, changed = true;
    std::string moved = hrtPairKey(c.A, c.B);
    // Renaming "a" to "b" sends both "a|p" and "b|p" to "b|p". The walk meets "a|p" first, so it
    // is already there when the pair that owned the key arrives.
    if (auto there = pairs.find(moved); there != pairs.end()) {
      // The one already under the key leads a tie, whichever of the two the walk met first.
      if (moved == key) std::swap(there->second, c);
      mergeCouple(there->second, std::move(c));
    } else {
      pairs.emplace(std::move(moved), std::move(c));
    }
  }
  s.Pairs = std::move(pairs);
  std::map<std::string, bool> checked;
  for (auto& [key, v] : s.Checked) {
    auto bar = key.find('|');
    std::string a = key.substr(0, bar), b = bar == std::string::npos ? std::string() : key.substr(bar + 1);
    if (a == from) a = to, changed = true;
    if (b == from) b = to, changed = true;
    checked[b.empty() ? a : hrtPairKey(a, b)] = v;
  }
  s.Checked = std::move(checked);
  // changed is read before rekeyMap removes the old key; afterwards contains(from) would be false.
  for (auto* m : {&s.Seen, &s.Items}) changed |= m->contains(from), rekeyMap(*m, from, to);
  changed |= s.Dates.contains(from) || s.DateDay.contains(from);
  rekeyMap(s.Dates, from, to);
  rekeyMap(s.DateDay, from, to);
  // cheated lives in the store rather than in HrtState, so it isn't in the file and a change here
  // alone needs no save.
  rekeyMap(held.store.cheated, from, to);
  for (auto& [victim, cheaters] : held.store.cheated)
    if (cheaters.erase(from)) cheaters.insert(to);
  if (changed) hrtSave(held.store);
}

}  // namespace corvane::plugins
