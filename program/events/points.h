#pragma once
// The registries through which the subsystems built on top of the event bus take part in every event
// and every pair of snapshots (the memory and the triggers, the detectors of senses, vehicles, actions
// and speech): a part of the program, eventPoints(). Each later area adds its entries from its install
// step. A single call up to one area goes through that area's port (program/events/*_port.h).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "program/base/background.h"
#include "program/base/registry.h"
#include "program/events/event.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/snapshot.h"

namespace corvane::events {

// The tasks every dispatched event starts, each with its own copy, in this order, not waited for. The
// order is the contract that the memory takes an event in before the triggers fire on it, though the
// triggers are installed first, below the memory.
enum class EventReceiver {
  MemoryObserve,       // memory: observations for the open memory segments
  RelationsFromEvent,  // memory: relation steps of the people concerned
  FireTriggers,        // triggers: the trigger files that match
};
using ReceiverFn = std::function<void(const Event& event)>;

// Where a receiver runs: every one on the records lane, one event after another, and the bus waits for
// room there rather than lose an event. None waits for a chat model there: the triggers are matched on
// the records lane and run the responses that store or queue what they have at once (memories, events,
// notices, turns) right there; a response that asks a chat model for its text goes to the model-work
// lane, whose drops are counted and logged. (A stored memory's embedding is the one call that may leave
// the process from the records lane, when a remote embedder is set; it has its own time-out.)
constexpr Lane laneOf(EventReceiver) { return Lane::Records; }

// The previous snapshot's people by entity id (a later entry with the same id wins), for one call.
using PeopleById = std::unordered_map<std::string_view, const Ped*>;

// Detectors of other subsystems that look at every pair of snapshots, in the order detectEvents calls
// them. They run on the line consumer and must not wait on the game or the network.
enum class Detector {
  // Before the player's own changes.
  DetectActivities,   // senses: the player's activities
  DetectCarStops,     // vehicles: refuelled, repaired, resprayed
  TrackCombat,        // senses: each person's fight state
  NoteStealth,        // senses: who sees the sneaking player
  DetectWorldEvents,  // vehicles: road world events
  DetectSenseEvents,  // senses: what living people nearby notice
  NoteScenarios,      // actions: scenario counts
  // After the wanted check.
  WatchWanted,  // senses: wanted lost, laying low
  WatchArea,    // senses: district, area and county changes
  RearmGiven,   // actions: given weapons back on re-spawned people
  GroanTick,    // speech: unconscious people groan
  // After the threat check.
  DetectDriving,      // vehicles: drivers who keep crashing
  DetectPlayerState,  // senses: carried, busted, wasted, people aiming
};
using DetectorFn =
    std::function<void(const Snapshot& previous, const Snapshot& current, const PeopleById& previousPeople)>;

struct EventPoints {
  // Per-event tasks, started on their lanes (laneOf). Filled by the memory area and the triggers; absent,
  // no task is started.
  Registry<EventReceiver, ReceiverFn> receivers{"EventPoints.receivers"};
  // Snapshot detectors of the later subsystems, by Detector. They are called by the line consumer, for
  // each snapshot, and must not wait.
  Registry<Detector, DetectorFn> detectors{"EventPoints.detectors"};
};
EventPoints& eventPoints();

}  // namespace corvane::events
