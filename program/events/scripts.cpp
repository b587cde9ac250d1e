/*
 * Finds script starts by comparing each report with the table: a reported hash not marked running
 * has just started, and a marked one missing from the report has stopped and may start again. The
 * table is updated under its lock, and the starts are handled after its release: unlabelled ones
 * go to the feed, activity labels to the senses port and other labels to the bus as random events.
 */
#include "program/events/scripts.h"

#include <algorithm>
#include <chrono>
#include <set>

#include <fmt/format.h>

#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/events/senses_port.h"
#include "program/gamedata/data.h"
#include "program/link/snapshot.h"

namespace corvane::events {
namespace {

using namespace std::chrono_literals;

bool handedToActivities(const std::string& label) { return portOf<SensesPort>()->scriptActivity(label); }

}  // namespace

// Only ASCII capitals are folded, and the colon counts: "  Activity: gym" passes, while "activity"
// is one character too short.
bool isActivityLabel(std::string_view label) {
  constexpr std::string_view prefix = "activity:";
  auto text = trimSpace(label);
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

void observeScripts(const std::vector<std::int64_t>& hashes) {
  std::set<std::string> running;
  // The cast gives a negative hash and its unsigned 32-bit form the same key, -1 becoming
  // FFFFFFFF, and the set drops repeats within a report.
  for (auto h : hashes) running.insert(fmt::format("{:08X}", static_cast<std::uint32_t>(h)));
  SnapshotPtr world = currentWorld();
  std::vector<std::string> started;
  auto& table = part<ScriptTable>();
  {
    std::lock_guard lock(table.mutex);
    const bool counting = table.baselined;
    table.baselined = true;
    for (const auto& hash : running) {
      auto& seen = table.scripts[hash];
      seen.Hash = hash;
      if (seen.Running) continue;
      seen.Running = true;
      if (!counting) continue;
      ++seen.Starts;
      seen.LastSeen = timeNow();
      if (world) {
        const Player& p = world->PlayerState;
        seen.Where = describeLocation(p.Interior != 0, p.X, p.Y);
      }
      started.push_back(hash);
    }
    // Clearing the mark lets a later report count a new start; Starts, LastSeen and Where stay as
    // they were.
    for (auto& [hash, seen] : table.scripts)
      if (!running.contains(hash)) seen.Running = false;
  }
  for (const auto& hash : started) {
    // Read at each start, so a label added later applies to the next start.
    std::string label;
    {
      auto config = C();
      if (auto it = config->ScriptLabels.find(hash); it != config->ScriptLabels.end()) label = it->second;
    }
    if (label.empty()) {
      publish("script", "",
              "Game script started: 0x" + hash + " (label it on the Game Scripts page if it's a random event)");
      continue;
    }
    if (handedToActivities(label)) continue;
    // World is a raw pointer into the snapshot, which the local world keeps alive during the call.
    // Without a snapshot it is null and the position keeps its defaults.
    WorldEvent e{.World = world.get(),
                 .Kind = "random-event",
                 .Key = "script-" + hash,
                 .Window = 120s,
                 .Importance = 5,
                 .Text = "A random event is happening nearby: " + label,
                 .Narrate = true};
    if (world) {
      e.X = world->PlayerState.X;
      e.Y = world->PlayerState.Y;
      e.Z = world->PlayerState.Z;
    }
    addEventData(std::move(e));
  }
}

std::vector<ScriptSeen> scriptList() {
  std::vector<ScriptSeen> out;
  auto& table = part<ScriptTable>();
  {
    std::lock_guard lock(table.mutex);
    auto config = C();
    out.reserve(table.scripts.size());
    for (const auto& [hash, seen] : table.scripts) {
      out.push_back(seen);
      // The label goes on the copy only, so a relabelled script shows its new label at the next
      // call.
      if (auto it = config->ScriptLabels.find(hash); it != config->ScriptLabels.end()) out.back().Label = it->second;
    }
  }
  // Scripts that never started have the zero time and so come last, ordered by hash.
  std::stable_sort(out.begin(), out.end(), [](const ScriptSeen& a, const ScriptSeen& b) {
    if (a.LastSeen != b.LastSeen) return a.LastSeen > b.LastSeen;
    return a.Hash < b.Hash;
  });
  return out;
}

}  // namespace corvane::events
