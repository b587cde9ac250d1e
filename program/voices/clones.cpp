/*
 * Makes voice clones on a speech service from reference recordings and remembers them by engine
 * and reference set. clonedVoiceReady answers from the table or queues clonedVoice, which picks
 * the recordings and calls cloneFor; that passes the gate, calls the engine without the store
 * lock, and files the outcome. Table, errors, pacing and keys in flight share one CloneStore
 * behind its mutex, and functions ending in Locked expect the caller to hold it. loadVoiceClones
 * must run before the first save, because the files are written whole from memory.
 */
#include "program/voices/clones.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include <fmt/format.h>

#include "platform/localtime.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/speech/engines.h"
#include "program/voices/library.h"
#include "program/voices/pitch.h"
#include "program/voices/reference.h"
#include "program/voices/store_file.h"
#include "program/voices/voicenames.h"

namespace corvane::voices {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a caller waits for another task's clone of the same set before it goes on without one.
constexpr auto kShareWait = 60s;
// Caps the doubling pause after repeated rate limits in cloneResultLocked.
constexpr auto kLongestPause = 30min;

constexpr std::string_view kReadme =
    "Corvane reference voices (for Inworld / ElevenLabs voice cloning)\r\n"
    "\r\n"
    "voices\\npc\\<character key>.wav  - one character. Named characters have keys like pc_072B3FF4.\r\n"
    "voices\\game\\<voice hash>\\*.wav - a game voice, used by every ped that has it.\r\n"
    "                                 The hash is shown on the dashboard's Voices page.\r\n"
    "\r\n"
    "Good references: clean speech, 16-bit PCM WAV, 5-15 seconds in total, one speaker, little music or noise.\r\n"
    "\r\n"
    "The Voice Sample Harvester (Settings > Voice) records the peds' own lines into voices\\game\\ during play.\r\n"
    "For that, \"Mute vanilla NPC speech\" must be off and the radio low.\r\n"
    "\r\n"
    "clones.json remembers the voices already cloned; delete a line to have that voice cloned again.\r\n";

// One writer per file, so the table and the times are saved independently.
struct CloneWriters {
  StoreWriter table;
  StoreWriter times;
};

fs::path clonesFile() { return voicesFolder() / "clones.json"; }

std::string localClock(SystemTime t) {
  std::tm tm = platform::localTime(std::chrono::system_clock::to_time_t(t));
  return fmt::format("{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// For example "inworld|game:1234". The table, times, errors and keys in flight all use this form,
// and clones.json stores it, so a change would orphan the saved clones.
std::string cloneKeyOf(const std::string& engine, const std::string& refKey) { return engine + "|" + refKey; }

// Notices are gathered under the store lock and sent from here once it is released.
void publishAll(const std::vector<std::string>& notices) {
  for (const auto& text : notices) publish("system", "", text);
}

// The account voice a clone of this set may already be ("Corvane_" and the key, or the clone name).
std::string findInworldClone(const std::string& refKey) {
  // The key "npc:pc_072B3FF4" becomes "Corvane_npc_pc_072B3FF4". Finding such a voice saves making
  // a second clone of the set. A failed lookup counts as not found, and the next name is tried.
  std::string plain = "Corvane_" + refKey;
  for (char& c : plain)
    if (c == ':' || c == ' ' || c == '/') c = '_';
  for (const std::string& name : {plain, cloneVoiceName(refKey)}) {
    auto found = speech::inworldFindVoice(name);
    if (found && !found->empty()) return *found;
  }
  return {};
}

}  // namespace

CloneStore& cloneStore() { return part<CloneStore>(); }

// Reads the wait out of an error text: "try again in 42 seconds" gives 42. A match without digits,
// or with another unit, is passed over and the search goes on behind it. The bound on n keeps a
// very long number from overflowing.
std::optional<long long> retrySeconds(std::string_view error) {
  constexpr std::string_view lead = "try again in ";
  for (auto at = error.find(lead); at != std::string_view::npos; at = error.find(lead, at + 1)) {
    std::size_t digits = at + lead.size(), end = digits;
    while (end < error.size() && error[end] >= '0' && error[end] <= '9') ++end;
    if (end == digits || error.substr(end, 7) != " second") continue;
    long long n = 0;
    for (std::size_t i = digits; i < end && n < 1'000'000'000; ++i) n = n * 10 + (error[i] - '0');
    return n;
  }
  return std::nullopt;
}

fs::path cloneTimesFile() { return voicesFolder() / "clone_times.json"; }

void loadCloneTimes() {
  std::map<std::string, Time> times;
  StoreLoad loaded = loadStoreFile(cloneTimesFile(), "clone_times", times);
  auto& store = cloneStore();
  std::lock_guard lock(store.mutex);
  // Once the flag is set, saveCloneTimes leaves the file alone.
  store.timesProtected = loaded.protectedFile;
  for (auto& [key, at] : times) store.times[key] = at;
}

Result<void> saveCloneTimes() {
  auto& store = cloneStore();
  auto& writer = part<CloneWriters>().times;
  {
    std::lock_guard lock(store.mutex);
    // A protected file counts as success: the times then live in memory alone.
    if (store.timesProtected) return {};
    std::map<std::string, Time> times(store.times.begin(), store.times.end());
    // The text is made and handed over under the store lock, so snapshots reach the writer in the
    // order of the changes. The disk is touched after the lock is released.
    writer.stash(storeText(times, 2));
  }
  writer.flush(cloneTimesFile());
  return {};
}

void loadVoiceClones() {
  std::error_code ec;
  fs::create_directories(voicesFolder() / "npc", ec);
  fs::create_directories(voicesFolder() / "game", ec);
  fs::path readme = voicesFolder() / "README.txt";
  // An existing readme is left as it is, so the user's own edits survive.
  if (!fs::exists(readme, ec)) {
    {
      std::ofstream out(readme, std::ios::binary);
      out << kReadme;
    }
    // Readable by everyone whatever the process's file mask: the user reads it with any editor.
    fs::permissions(
        readme, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, ec);
  }
  std::map<std::string, std::string> table;
  StoreLoad loaded = loadStoreFile(clonesFile(), "clones", table);
  {
    auto& store = cloneStore();
    std::lock_guard lock(store.mutex);
    store.tableProtected = loaded.protectedFile;
    // Entries without a key or an id are dropped; an empty id would otherwise pass for a finished
    // clone in cloneFor.
    for (auto& [key, id] : table)
      if (!key.empty() && !id.empty()) store.table[key] = id;
  }
  // Stands outside the block above because it takes the store lock itself.
  loadCloneTimes();
}

void saveClones() {
  auto& store = cloneStore();
  auto& writer = part<CloneWriters>().table;
  {
    std::lock_guard lock(store.mutex);
    if (store.tableProtected) return;
    std::map<std::string, std::string> table(store.table.begin(), store.table.end());
    writer.stash(storeText(table, 2));
  }
  writer.flush(clonesFile());
}

// Tests from the most lasting obstacle to the shortest: plan limit, rate-limit pause, pacing. An
// empty reason means open. The plan limit comes with no waiting time and false; the other two give
// the time left and true. It reserves nothing, but it does drop attempts older than an hour from
// the pacing list.
CloneGateWait cloneGateWaitLocked(CloneStore& store, const std::string& engine) {
  if (store.planLimit.contains(engine) || dvFullFor(engine))
    return {engine + ": the plan's custom voice limit is reached (no new clones this session)", {}, false};
  const SystemTime now = clock().now();
  if (auto it = store.pausedUntil.find(engine); it != store.pausedUntil.end() && now < it->second)
    return {engine + ": voice cloning paused (rate limit) until " + localClock(it->second), it->second - now, true};
  auto& recent = store.recent[engine];
  while (!recent.empty() && now - recent.front() >= 1h) recent.pop_front();
  if (!recent.empty()) {
    // The gap grows with the attempts of the past hour: 35 s below 5, 120 s below 15, then 600 s.
    // With 3 attempts, the last one 10 s ago, 25 s remain.
    auto gap = recent.size() < 5 ? 35s : recent.size() < 15 ? 120s : 600s;
    if (now - recent.back() < gap)
      return {engine + ": voice cloning is paced (next one shortly)", recent.back() + gap - now, true};
  }
  return {};
}

std::string cloneGateLocked(CloneStore& store, const std::string& engine) {
  CloneGateWait gate = cloneGateWaitLocked(store, engine);
  if (!gate.Reason.empty()) return gate.Reason;
  // The attempt counts from the moment it is let through, whether it succeeds or not, so call this
  // only when the attempt really follows.
  store.recent[engine].push_back(clock().now());
  return {};
}

// Files the outcome of one attempt and returns true when the caller should keep quiet about the
// failure, either because a notice of its own was added or because the user has been told before.
bool cloneResultLocked(CloneStore& store, const std::string& engine, const std::string& cloneKey,
                       const std::string& error, std::vector<std::string>& notices) {
  if (error.empty()) {
    // A success starts the doubling anew and wipes this set's failure count, so its next failure
    // gets the shortest back-off again.
    store.rateLimits[engine] = 0;
    store.errorCounts.erase(cloneKey);
    return false;
  }
  ++store.errorCounts[cloneKey];
  if (error.find("maximum number of custom voices") != std::string::npos ||
      error.find("voice limit") != std::string::npos) {
    // The insert succeeds once per engine, so the notice goes out a single time.
    if (!store.planLimit.insert(engine).second) return true;
    notices.push_back(fmt::format("{}: your plan's custom voice limit is reached. No more voice clones this session; "
                                  "people use the closest voice there is. Delete voices you don't need in your {} "
                                  "account to free slots.",
                                  engine, engine));
    return true;
  }
  if (error.find("HTTP 429") != std::string::npos) {
    int n = ++store.rateLimits[engine];
    long long wait = retrySeconds(error).value_or(60);
    // Doubles with each rate limit in a row, up to 32 times. A stated wait of 42 s gives 47 s,
    // then 94 s, then 188 s. Without a stated wait the base is 65 s, and the sixth pause of 2080 s
    // is cut to 30 minutes.
    auto pause = std::chrono::seconds(wait + 5) * (1LL << std::min(n - 1, 5));
    store.pausedUntil[engine] = clock().now() + std::min<Duration>(pause, kLongestPause);
    // The first rate limit is reported to the user, the repeats are not.
    return n > 1;
  }
  return false;
}

// Returns the known clone, joins one being made, or makes it. An empty id without an error means
// that the wait for another task brought nothing, so callers must test for it.
Result<std::string> cloneFor(const std::string& engine, const std::string& refKey,
                             const std::vector<std::string>& files, const std::string& label, std::stop_token stop) {
  auto& store = cloneStore();
  const std::string key = cloneKeyOf(engine, refKey);
  {
    std::unique_lock lock(store.mutex);
    if (auto it = store.table.find(key); it != store.table.end()) return it->second;
    if (auto it = store.errors.find(key); it != store.errors.end()) {
      int count = store.errorCounts[key];
      // A set that failed is refused with its old error for 10 minutes, then 30, then 120. The
      // error is erased when that time is over but the count stays, so another failure waits
      // longer.
      auto backOff = count < 2 ? 10min : count == 2 ? 30min : 120min;
      if (clock().now() - store.errorTimes[key] < backOff) return fail(it->second);
      store.errors.erase(it);
    }
    if (store.inFlight.contains(key)) {
      // Waiting lets go of the lock, so the other task can file its result. The table is searched
      // anew afterwards, since the wait may also end by timeout, stop or failure.
      clock().waitFor(lock, store.finished, kShareWait, stop, [&] { return !store.inFlight.contains(key); });
      auto it = store.table.find(key);
      return it == store.table.end() ? std::string() : it->second;
    }
    // A refusal by the gate isn't stored as an error of the set, so it brings no back-off. The key
    // is marked in flight under the same lock; otherwise two tasks could clone one set.
    if (std::string reason = cloneGateLocked(store, engine); !reason.empty()) return fail(reason);
    store.inFlight.insert(key);
  }

  // The starting value is the answer for an engine neither branch knows.
  Result<std::string> made = fail(fmt::format("{} has no voice cloning", engine));
  if (engine == "inworld") {
    std::string found = findInworldClone(refKey);
    made = found.empty() ? speech::inworldClone(cloneVoiceName(refKey), files) : Result<std::string>(found);
  } else if (engine == "elevenlabs") {
    made = speech::elevenClone(cloneVoiceName(refKey), files);
  }

  std::vector<std::string> notices;
  bool quiet = false;
  {
    std::lock_guard lock(store.mutex);
    store.inFlight.erase(key);
    if (made) {
      store.table[key] = *made;
      store.times[key] = timeNow();
    } else {
      store.errors[key] = made.error().message;
      store.errorTimes[key] = clock().now();
    }
    quiet = cloneResultLocked(store, engine, key, made ? std::string() : made.error().message, notices);
  }
  // Woken after the result is filed and the key is out of the set, so waiters find the final
  // state.
  store.finished.notify_all();
  publishAll(notices);
  if (!made) {
    if (!quiet) publish("system", "", fmt::format("Voice cloning for {} failed: {}", label, made.error().message));
    return made;
  }
  saveClones();
  publish("voice", label,
          fmt::format("Cloned {}'s voice ({}) on {}: {}. Every NPC with this voice uses it.", label, refKey, engine,
                      *made));
  writeSessionLog("voice", fmt::format("cloned {} on {} -> {}", refKey, engine, *made));
  (void)saveCloneTimes();
  return made;
}

Result<std::string> clonedVoice(const std::string& engine, const npcs::NPC& npc, std::stop_token stop) {
  ReferenceSet set = referenceFor(npc);
  if (set.Key.empty()) return std::string();
  std::vector<std::string> files = set.Files;
  if (set.Key.starts_with("game:")) {
    // A game voice may be shared by many people, so its samples are sifted by this person's sex
    // and must still add up to 3 s for inworld or 5 s elsewhere. A set of another kind is used as
    // it is.
    files = filterSamplesBySex(files, npc.Male, npc.Name);
    if (filesSeconds(files) < (engine == "inworld" ? 3.0 : 5.0)) return std::string();
  }
  auto made = cloneFor(engine, set.Key, files, npc.Name, stop);
  if (made && !made->empty()) registerClone(engine, *made, files, npc);
  return made;
}

// Doesn't wait for a clone: an empty answer means that the caller needs another voice for now,
// while the clone may be on its way.
std::string clonedVoiceReady(const std::string& engine, const npcs::NPC& npc) {
  ReferenceSet set = referenceFor(npc);
  if (set.Key.empty()) return {};
  auto& store = cloneStore();
  const std::string key = cloneKeyOf(engine, set.Key);
  std::string id;
  bool busy = false;
  {
    std::lock_guard lock(store.mutex);
    if (auto it = store.table.find(key); it != store.table.end()) id = it->second;
    busy = store.inFlight.contains(key);
  }
  if (!id.empty()) {
    // Runs after the lock is released, because forgetClone takes it again. A clone that fails the
    // check is removed from the table, so a later call can have it made anew.
    if (cloneSexChecked(key, set.Files, npc.Male)) return id;
    forgetClone(engine, set.Key);
    logf("voice clone for {} ({}) dropped: its samples sound like a {}", npc.Name, set.Key, npc.Male ? "woman" : "man");
    return {};
  }
  // A clone of this set that is being made already serves this person too once it is done.
  if (!busy)
    (void)runInBackground("voice clone",
                          [engine, copy = npc](std::stop_token stop) { (void)clonedVoice(engine, copy, stop); });
  return {};
}

void forgetClone(const std::string& engine, const std::string& refKey) {
  auto& store = cloneStore();
  {
    std::lock_guard lock(store.mutex);
    std::string key = cloneKeyOf(engine, refKey);
    store.table.erase(key);
    // Without this a remembered failure would hold up a fresh attempt until its back-off ends.
    store.errors.erase(key);
  }
  saveClones();
}

std::map<std::string, std::string> cloneTable() {
  auto& store = cloneStore();
  std::lock_guard lock(store.mutex);
  std::map<std::string, std::string> out(store.table.begin(), store.table.end());
  // Errors go into the same map under the same keys, marked by the prefix; for a key with both,
  // the error would replace the id.
  for (const auto& [key, error] : store.errors) out[key] = "ERROR: " + error;
  return out;
}

}  // namespace corvane::voices
