#pragma once
// The clone store: the voices cloned from reference recordings on "inworld" and "elevenlabs"
// (voices/clones.json, clone key -> the service's voice id) with the time of each (clone_times.json),
// and the cloning procedure: a gate that paces attempts per engine, failures answered from memory for
// a while, a pause after HTTP 429, a stop for the run once the plan's custom-voice limit is answered,
// and one service call per clone key at a time that later callers share.
//
// One lock, the clone-store lock (CloneStore::mutex), guards the table, the clones in flight, the errors
// and their times and counts, the clone times, the plan-limit flags, the pauses, the rate-limit counts
// and the recent attempts. It is taken before libraryMu, never while libraryMu is held, and never held
// during a call to a service, a read of audio, a file write or a wait.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/clock.h"
#include "program/base/timestamp.h"
#include "program/npcs/npc.h"

namespace corvane::voices {

struct CloneStore {
  std::mutex mutex;                                       // the clone-store lock: guards every field below
  std::condition_variable_any finished;                   // a clone in flight ended
  std::map<std::string, std::string, std::less<>> table;  // clone key -> voice id
  std::set<std::string, std::less<>> inFlight;
  std::map<std::string, std::string, std::less<>> errors;
  std::map<std::string, SystemTime, std::less<>> errorTimes;
  std::map<std::string, int, std::less<>> errorCounts;
  std::map<std::string, Time, std::less<>> times;  // clone key -> time of the last success
  std::set<std::string, std::less<>> planLimit;    // engines
  std::map<std::string, SystemTime, std::less<>> pausedUntil;
  std::map<std::string, int, std::less<>> rateLimits;                 // engine -> consecutive HTTP 429 failures
  std::map<std::string, std::deque<SystemTime>, std::less<>> recent;  // engine -> attempts, oldest first
  bool tableProtected = false;                                        // clones.json could not be read nor kept aside
  bool timesProtected = false;                                        // clone_times.json likewise
};
CloneStore& cloneStore();

// Makes voices/npc and voices/game, writes README.txt when missing, loads clones.json and the clone
// times. Nothing fails loudly. Called once at start-up.
void loadVoiceClones();
// Writes clones.json (serialised under the lock, written after it).
void saveClones();
std::filesystem::path cloneTimesFile();
void loadCloneTimes();
Result<void> saveCloneTimes();

// The clone to speak with now, or "": never waits for a service. Without a clone it starts one in the
// background; a clone whose set fails the sex check is forgotten.
std::string clonedVoiceReady(const std::string& engine, const npcs::NPC& npc);
// Makes the clone of a person's reference set (a background task of clonedVoiceReady).
Result<std::string> clonedVoice(const std::string& engine, const npcs::NPC& npc, std::stop_token stop = {});
// The cloning procedure; label names the owner in messages. A caller that finds the same key in flight
// waits for it (at most 60 s, or until stop) and gets its id without an error.
Result<std::string> cloneFor(const std::string& engine, const std::string& refKey,
                             const std::vector<std::string>& files, const std::string& label,
                             std::stop_token stop = {});
// What the gate would answer now without counting an attempt: a reason ("" when it lets one through),
// and for a pause or the pacing, how long until it passes. Clone-store lock held.
struct CloneGateWait {
  std::string Reason;
  Duration Wait{};
  bool Passes = false;  // the reason goes away by itself after Wait
};
CloneGateWait cloneGateWaitLocked(CloneStore& store, const std::string& engine);
// The gate before a new clone: a reason, or "" (the attempt is then counted). Clone-store lock held.
std::string cloneGateLocked(CloneStore& store, const std::string& engine);
// The bookkeeping after a call (error "" for a success): whether the failure must not be announced again.
// A notice to publish once the lock is released is added to notices. Clone-store lock held.
bool cloneResultLocked(CloneStore& store, const std::string& engine, const std::string& cloneKey,
                       const std::string& error, std::vector<std::string>& notices);
// Removes the clone and its error, then saves clones.json.
void forgetClone(const std::string& engine, const std::string& refKey);
// Every clone (key -> id), then every error (key -> "ERROR: " + text) in place of the id.
std::map<std::string, std::string> cloneTable();

// The number in the first "try again in N second" of a service's error text.
std::optional<long long> retrySeconds(std::string_view error);

}  // namespace corvane::voices
