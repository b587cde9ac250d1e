/*
 * Decides whether a speaker is dead or knocked out, and makes unconscious people near the player
 * groan now and then. speakerState asks the stored record first and then the current snapshot.
 * groanTick goes over the snapshot it is given, keeps a due time per person under the groan lock,
 * and collects the groans that are due; they are queued after the lock is released.
 */
#include "program/speech/speaker_state.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/config/config.h"
#include "program/npcs/npc.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/speech/senses_port.h"
#include "program/speech/utterances.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxGroanCounts = 500;

// The groan schedule (a part of the program).
struct GroanState {
  std::mutex mutex;  // the groan lock: guards lastPass, nextGroan and counts
  SteadyTime lastPass{};
  bool passed = false;
  std::unordered_map<std::string, SteadyTime> nextGroan;  // only people down nearby now
  // Groans so far per person; it outlives the schedule entry, so someone who goes down again
  // carries on with the next line.
  std::unordered_map<std::string, std::uint64_t> counts;
};
GroanState& groanState() { return part<GroanState>(); }

double nearbyRadius(const Config& c) { return c.NearbyRadius < 5 ? 16.0 : c.NearbyRadius; }

}  // namespace

bool unconsciousPed(const Ped& ped) { return portOf<SensesPort>()->unconscious(ped); }

npcs::SpeakerState speakerState(std::string_view id) {
  if (isPlayerId(id)) return {};
  // A recorded death counts even when the person is missing from the snapshot or not marked dead
  // there.
  if (npcs::npcDeceased(id)) return {.dead = true};
  if (SnapshotPtr world = currentWorld()) {
    if (const Ped* ped = world->ped(id)) {
      if (ped->Dead) return {.dead = true};
      return {.unconscious = unconsciousPed(*ped)};
    }
  }
  // With no snapshot, or nobody of that id in it, the speaker counts as able to talk.
  return {};
}

void groanTick(const Snapshot& world) {
  double radius = nearbyRadius(*C());
  auto& state = groanState();
  std::vector<std::pair<std::string, std::string_view>> groans;  // id, line
  {
    std::lock_guard lock(state.mutex);
    SteadyTime now = clock().steadyNow();
    // At most one pass a second, however often it is called; passed lets the first call through
    // whatever the clock reads.
    if (state.passed && now - state.lastPass < 1s) return;
    state.passed = true;
    state.lastPass = now;
    const Player& player = world.PlayerState;
    std::unordered_set<std::string> seen;
    for (const Ped& ped : world.Peds) {
      // unconsciousPed runs under the groan lock and may take the senses' own lock, so code
      // holding that one must not call groanTick.
      if (!ped.Human || ped.Dead || !unconsciousPed(ped)) continue;
      double dx = ped.X - player.X, dy = ped.Y - player.Y, dz = ped.Z - player.Z;
      if (std::sqrt(dx * dx + dy * dy + dz * dz) > radius) continue;
      seen.insert(ped.ID);
      auto it = state.nextGroan.find(ped.ID);
      if (it == state.nextGroan.end()) {
        // Someone newly down only gets a due time here, at least half a second ahead, so people
        // who fall together do not groan at once.
        state.nextGroan[ped.ID] = now + 500ms + std::chrono::milliseconds(randomBelow(1000));
      } else if (it->second <= now) {
        it->second = now + 7000ms + std::chrono::milliseconds(randomBelow(7000));
        std::uint64_t c = state.counts[ped.ID]++;
        // The hash gives people different starting lines and the count steps through them in turn:
        // with 5 lines and a hash remainder of 3 the order is 3, 4, 0.
        groans.emplace_back(ped.ID, groanLines[(c + npcs::fnv1a(ped.ID)) % groanLines.size()]);
      }
    }
    // Drops those who woke, died or went out of range; on return they start with a fresh delay.
    std::erase_if(state.nextGroan, [&](const auto& entry) { return !seen.contains(entry.first); });
    // Bounds the memory; the only effect is that the lines start over.
    if (state.counts.size() > kMaxGroanCounts) state.counts.clear();
  }
  for (const auto& [id, line] : groans) {
    npcs::getNPC(id);
    npcs::NPC npc = npcs::npcSnapshot(id);
    std::string name = npc.Name.empty() ? "someone" : npc.Name;
    std::string voice = npcs::voiceFor(npc);
    // npc is moved away here, so name and voice have to be taken from it beforehand.
    queueGroan(id, name, std::string(line), voice, std::move(npc));
  }
}

}  // namespace corvane::speech
