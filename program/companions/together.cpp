/*
 * Works out from successive game snapshots which pairs of people belong together, in one
 * mutex-guarded state keyed by pairKey. trackTogether feeds it two kinds of evidence: dated
 * reports, and an eight-bit history per pair of samples in which the two were close and moving
 * alike. isTogether and companionsOf only read what earlier calls stored there. Relationship bumps
 * are collected under the lock and started in the background after its release.
 */
#include "program/companions/together.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "program/base/background.h"
#include "program/base/program.h"
#include "program/dialogue/listeners.h"
#include "program/memory/relations.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

constexpr auto kSampleGap = 1s;
constexpr auto kReportedFor = 120s;
constexpr auto kBumpedFor = 20s;
// Must stay longer than kBumpedFor: a record erased sooner would lose its bumped mark during that
// grace time.
constexpr auto kForgottenAfter = 30s;
constexpr double kNearPlayer = 60;   // metres; only these people are sampled
constexpr double kClose = 3;         // metres apart, horizontally
constexpr double kLevel = 2;         // metres of height between them
constexpr double kMovedApart = 1.2;  // metres between their two movements in a sample
constexpr double kWithPerson = 12;   // metres, for companionsOf

struct TogetherRec {
  std::uint8_t hist = 0;  // the last eight samples, bit 0 the newest; a set bit: together
  bool bumped = false;    // the pair's relationship was bumped for this record
  SystemTime seen{};      // the last sample in which the pair was together; zero until then
};

// The together tables of a program (a part).
struct TogetherState {
  std::mutex mutex;                                                     // the together lock: guards every field
  std::unordered_map<std::string, SystemTime> reported;                 // pair key -> last reported together
  std::unordered_map<std::string, TogetherRec> records;                 // pair key -> record
  std::unordered_map<std::string, std::pair<double, double>> previous;  // entity id -> (x, y) last sample
  SystemTime lastSample{};
  bool sampled = false;  // a sample has been taken
};
TogetherState& state() { return part<TogetherState>(); }

double horizontal(const Ped& a, const Ped& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// Splits at the first bar, so the first id must hold none: "10|9" gives "10" and "9". A key
// without a bar comes back whole, with an empty second id.
std::pair<std::string, std::string> splitPair(const std::string& key) {
  auto bar = key.find('|');
  return {key.substr(0, bar), bar == std::string::npos ? std::string() : key.substr(bar + 1)};
}

// The caller holds the mutex. After eight hits, two misses leave 11111100, still six set bits; a
// third leaves five, and then only the 20 s grace of a bumped record keeps the pair.
bool togetherHeld(TogetherState& s, const std::string& key, SystemTime now) {
  if (auto it = s.reported.find(key); it != s.reported.end() && now - it->second < kReportedFor) return true;
  auto it = s.records.find(key);
  if (it == s.records.end()) return false;
  const TogetherRec& r = it->second;
  return std::popcount(r.hist) >= 6 || (r.bumped && now - r.seen < kBumpedFor);
}

}  // namespace

// Sorting gives both argument orders one key: "9" and "10" make "10|9" either way, as bytes are
// compared, not numbers.
std::string pairKey(std::string_view a, std::string_view b) {
  if (b < a) std::swap(a, b);
  std::string key;
  key.reserve(a.size() + b.size() + 1);
  key.append(a).append("|").append(b);
  return key;
}

void trackTogether(const Snapshot& world) {
  const SystemTime now = clock().now();
  std::vector<std::string> bumps;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Ahead of the gap test, so a report arriving between two samples is kept; its record and bump
    // wait for the next sample.
    for (const auto& pair : world.Buddies)
      if (pair.size() >= 2 && !pair[0].empty() && !pair[1].empty() && pair[0] != pair[1])
        s.reported[pairKey(pair[0], pair[1])] = now;
    if (s.sampled && now - s.lastSample < kSampleGap) return;
    s.sampled = true;
    s.lastSample = now;

    const Player& player = world.PlayerState;
    std::vector<const Ped*> candidates;
    candidates.reserve(world.Peds.size());
    for (const Ped& ped : world.Peds) {
      if (!ped.Human || ped.Dead || ped.ID.empty()) continue;
      double dx = ped.X - player.X, dy = ped.Y - player.Y, dz = ped.Z - player.Z;
      if (dx * dx + dy * dy + dz * dz <= kNearPlayer * kNearPlayer) candidates.push_back(&ped);
    }
    // Each candidate's movement since the previous sample; none for a person not sampled then.
    std::vector<std::optional<std::pair<double, double>>> moved(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (auto it = s.previous.find(candidates[i]->ID); it != s.previous.end())
        moved[i] = std::pair{candidates[i]->X - it->second.first, candidates[i]->Y - it->second.second};

    std::unordered_set<std::string> together;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const Ped& a = *candidates[i];
      for (std::size_t j = i + 1; j < candidates.size(); ++j) {
        const Ped& b = *candidates[j];
        double dx = a.X - b.X, dy = a.Y - b.Y;
        if (dx * dx + dy * dy > kClose * kClose || std::abs(a.Z - b.Z) > kLevel) continue;
        std::string key = pairKey(a.ID, b.ID);
        // Ahead of the movement test: a shared Gix or VMK at this distance reports the pair even
        // when the two move apart.
        if (!a.Gix.empty() && a.Gix == b.Gix) s.reported[key] = now;
        if (a.Veh && b.Veh && !a.VMK.empty() && a.VMK == b.VMK) s.reported[key] = now;
        // Compares movement vectors, not speeds: (1, 0) and (1.5, 0) differ by 0.5 m and pass, (1,
        // 0) and (-1, 0) by 2 m and fail. Two people standing still pass, and so does an unknown
        // movement.
        bool withEachOther =
            !moved[i] || !moved[j] ||
            std::hypot(moved[i]->first - moved[j]->first, moved[i]->second - moved[j]->second) < kMovedApart;
        if (!withEachOther) continue;
        s.records.try_emplace(key);
        together.insert(std::move(key));
      }
    }

    for (auto it = s.records.begin(); it != s.records.end();) {
      TogetherRec& r = it->second;
      // Records age at each sample even when their people are out of range. The cast drops the
      // ninth bit: 10111111 becomes 01111110 before the newest bit is set.
      r.hist = static_cast<std::uint8_t>(r.hist << 1);
      if (together.contains(it->first)) {
        r.hist |= 1;
        r.seen = now;
      }
      if (r.hist == 0 && now - r.seen > kForgottenAfter) {
        it = s.records.erase(it);
        continue;
      }
      if (!r.bumped && std::popcount(r.hist) >= 6) {
        r.bumped = true;
        bumps.push_back(it->first);
      }
      ++it;
    }
    // Runs after the records loop, so a pair bumped there is already marked and isn't queued twice
    // in one pass.
    for (auto it = s.reported.begin(); it != s.reported.end();) {
      if (now - it->second > kReportedFor) {
        it = s.reported.erase(it);
        continue;
      }
      auto [record, made] = s.records.try_emplace(it->first);
      // With seen left at zero, the next sample that misses the pair would erase the record, and
      // this loop would make and bump it anew.
      if (made) record->second.seen = now;
      if (!record->second.bumped) {
        record->second.bumped = true;
        bumps.push_back(it->first);
      }
      ++it;
    }
    // Starts afresh, so whoever missed a sample has no earlier position and their return isn't
    // measured as one large movement.
    s.previous.clear();
    for (const Ped* ped : candidates) s.previous[ped->ID] = {ped->X, ped->Y};
  }
  for (const std::string& key : bumps)
    runInBackground("outTogether", [pair = splitPair(key)](std::stop_token) {
      memory::bumpRelation(pair.first, pair.second, "out together", 3, 15);
    });
}

bool isTogether(std::string_view a, std::string_view b) {
  const SystemTime now = clock().now();
  const std::string key = pairKey(a, b);
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return togetherHeld(s, key, now);
}

void forgetTogether(std::string_view id) {
  if (id.empty()) return;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // A pair whose report is still fresh goes on counting as together and gets a new record at the
  // next sample.
  std::erase_if(s.records, [&](const auto& entry) {
    auto [a, b] = splitPair(entry.first);
    return a == id || b == id;
  });
}

std::vector<Ped> companionsOf(const Snapshot& world, std::string_view id) {
  std::vector<Ped> out;
  const Ped* self = id.empty() ? nullptr : world.ped(id);
  if (!self) return out;
  // The at-work test reads the game clock through a snapshot pointer; this one owns nothing.
  const SnapshotPtr view(SnapshotPtr(), &world);
  // Worked out at most once, and only when some pair isn't strongly together.
  std::optional<bool> selfAtWork;
  for (const Ped& other : world.Peds) {
    if (&other == self || !other.Human || other.Dead || horizontal(*self, other) > kWithPerson) continue;
    if (!isTogether(self->ID, other.ID)) continue;
    if (!dialogue::strongTogether(self->ID, other.ID)) {
      if (!selfAtWork) selfAtWork = dialogue::atWorkNow(view, *self);
      if (*selfAtWork || dialogue::atWorkNow(view, other)) continue;
    }
    out.push_back(other);
  }
  std::ranges::stable_sort(out,
                           [&](const Ped& a, const Ped& b) { return horizontal(*self, a) < horizontal(*self, b); });
  return out;
}

void reportTogetherUntil(std::string_view a, std::string_view b, SystemTime until) {
  if (a.empty() || b.empty()) return;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // A time ahead of now gives a negative age, which is below 120 s: with until at 10:05 the pair
  // holds to just before 10:07. Replaces the mark the pair had.
  s.reported[pairKey(a, b)] = until;
}

// Expired marks are removed only while sampling, so one may still be returned after isTogether has
// turned false; one set by reportTogetherUntil may lie in the future.
std::optional<SystemTime> togetherMark(const std::string& pair) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.reported.find(pair);
  if (it == s.reported.end()) return std::nullopt;
  return it->second;
}

}  // namespace corvane::companions
