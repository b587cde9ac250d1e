#pragma once
// Running the action a model (or the dashboard, the phone, a mod) chose for a person, once, and the
// traces it leaves: the notice, the person's memory, the feed and dialogue-log lines, the "action" event
// and the person's list of recent actions that goes back into their next prompt. Any task; runs on the
// caller's task and holds no lock of its own while the run function, a template or the event bus works.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "program/actions/action_def.h"
#include "program/base/clock.h"
#include "program/base/timestamp.h"

namespace corvane::actions {

// One action a person took; the last 8 per person are kept, in memory only.
struct DoneAct {
  std::string Name{};
  std::string Detail{};  // its parameters in short
  corvane::Time At{};
};

inline constexpr auto kDuplicateWindow = std::chrono::seconds(45);
// The longest window any reader of the signature times uses (the phone's duplicate check): entries older
// than this are dropped.
inline constexpr auto kLongestSignatureWindow = std::chrono::minutes(10);
inline constexpr std::size_t kDoneActsKept = 8;

// The key, "|", the lower-cased action name, "|", then every parameter not beginning with "_" as its
// lower-cased name, "=" and its trimmed lower-cased value, sorted and joined with ";".
std::string actionSig(std::string_view key, std::string_view name, const Params& params);
// Under one hold of the signature lock: false when key was used less than window ago; otherwise stores
// now under it and gives true. Actions use "act|" + the signature; the phone the bare signature.
bool claimSignature(const std::string& key, Duration window);
// The number of signatures kept now (entries within the longest window).
std::size_t signaturesKept();

// Runs the action name for the person (a copy of its record) with the parameters: refused when unknown or
// switched off, skipped for a companion mid-fight (Flee, Cower, HandsUp, StopFollowing unless "_forced"
// is "1") and for the same action with the same parameters within 45 s; each refusal is one feed line.
// A run whose work found no room to start (its notice ends with the jobs' refusal sentence) is shown to
// the player and remembered by the person as not started; it is not noted as done and emits no event.
void runAction(const SnapshotPtr& world, std::string_view name, Params params, const npcs::NPC& person);

// Records that the person took the action now (parameters in short, "_" ones left out).
void noteDone(const std::string& key, std::string_view name, const Params& params);
// The person's recent actions, oldest first.
std::vector<DoneAct> doneActsOf(const std::string& key);
// The prompt note of the person's recent actions: none, or one line of at most the newest 5 of the last
// 45 minutes; then, when some chosen lately did not start, one line of those (the newest 5, with why).
std::vector<std::string> recentActsNote(const std::string& key);

}  // namespace corvane::actions
