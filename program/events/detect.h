#pragma once
// The comparison of successive world snapshots: the detectors of the later subsystems, then the
// player's own changes and those of every person present in both snapshots, each reported as an event.
#include <mutex>
#include <string>
#include <unordered_map>

#include "program/base/clock.h"
#include "program/link/snapshot.h"

namespace corvane::events {

// Turns the differences between the previous and the new snapshot into events. Nothing when either is
// absent (the first snapshot has no previous one). Runs on the line consumer, one snapshot at a time.
void detectEvents(const Snapshot* previous, const Snapshot* current);

// What the comparison keeps between snapshots (a part of the program). Only the line consumer touches
// it, except the time of the last location change, which has a mutex of its own.
struct DetectState {
  std::mutex locationMutex;  // guards lastLocation and anyLocation
  SteadyTime lastLocation{};
  bool anyLocation = false;

  // The person the armed player aims at, and since when.
  std::string aimTarget;
  SteadyTime aimSince{};

  // People the player assaulted, while their damage flag stays set (a person seen without it again is
  // forgotten, so a new person under a re-used id can be assaulted again), by when last seen so.
  std::unordered_map<std::string, SteadyTime> damaged;
  SteadyTime nextDamagedSweep{};
  // The last "UNDER ATTACK" banner per person; entries older than the banner's gap are dropped.
  std::unordered_map<std::string, SteadyTime> warned;
};

}  // namespace corvane::events
