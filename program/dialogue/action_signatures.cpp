/*
 * Turns an action into a comparable text and remembers when each such text was last claimed, so
 * that a repeat within a time window can be turned down. All access to the shared map goes through
 * its mutex, and old entries are pruned on the way.
 */
#include "program/dialogue/action_signatures.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane::dialogue {
namespace {

// The signature map (a part of the program).
struct Signatures {
  std::mutex mutex;  // guards at
  std::map<std::string, SteadyTime, std::less<>> at;  // signature -> when it last ran
};
Signatures& signatures() { return part<Signatures>(); }

void pruneLocked(Signatures& s, SteadyTime now) {
  std::erase_if(s.at, [&](const auto& entry) { return now - entry.second >= kLongestSignatureWindow; });
}

}  // namespace

std::string actionSig(std::string_view key, std::string_view name, const std::map<std::string, std::string>& params) {
  std::vector<std::string> pairs;
  for (const auto& [param, value] : params)
    if (!param.starts_with('_')) pairs.push_back(lowerAscii(param) + "=" + lowerAscii(trimSpace(value)));
  // The map is ordered by the names as spelt, so lowercasing can upset the order; sorting makes
  // "Item" and "item" give the same signature.
  std::sort(pairs.begin(), pairs.end());
  std::string sig = std::string(key) + "|" + lowerAscii(name) + "|";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) sig += ';';
    sig += pairs[i];
  }
  return sig;
}

bool claimSignature(const std::string& key, Duration window) {
  auto& s = signatures();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(s.mutex);
  pruneLocked(s, now);
  // Looking and storing share one lock, so of two simultaneous claims only one succeeds. A refusal
  // leaves the old time: with a 10 s window, a claim at 0 s blocks one at 5 s but not one at 10 s.
  // Windows beyond kLongestSignatureWindow are cut short by the pruning.
  if (auto it = s.at.find(key); it != s.at.end() && now - it->second < window) return false;
  s.at[key] = now;
  return true;
}

void forgetSignature(const std::string& key) {
  auto& s = signatures();
  std::lock_guard lock(s.mutex);
  s.at.erase(key);
}

std::size_t signaturesKept() {
  auto& s = signatures();
  std::lock_guard lock(s.mutex);
  pruneLocked(s, clock().steadyNow());
  return s.at.size();
}

}  // namespace corvane::dialogue
