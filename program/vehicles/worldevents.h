#pragma once
// Road world events: the player's car and the people within the watch radius compared between two
// snapshots, the thirteen road events fired through the bus, and the spoken reactions to them (the
// driver of the player's car, its first passenger, a person hit by a car and up to two bystanders).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/events/points.h"
#include "program/link/snapshot.h"

namespace corvane::vehicles {

// One row of the fixed table of road events.
struct WorldEventDef {
  std::string_view id, name, description;
  int importance = 0;
  bool narrate = false;
};
// The thirteen rows in table order.
std::span<const WorldEventDef> worldEventDefs();
// The table as the dashboard reads it: one object per row with id, name, description, importance, narrate.
Json worldEventsJson();

// Whether the road event id is fired: world_events on and id not in world_events_off (exact).
bool worldEventOn(std::string_view id);

// Compares the two snapshots and fires the road events; the reactions run as tasks of their own. The
// line consumer only (it alone keeps the time of the player's last crash).
void detectWorldEvents(const Snapshot& previous, const Snapshot& current, const events::PeopleById& previousPeople);

// Fires one road event: the event on the bus (dropped there when key fired within window), the scene
// reaction of crashes, fires and rollovers, and the passengers' reaction when the first actor is the
// player. Nothing for an id worldEventOn refuses. The line consumer.
void fireWorldEvent(const Snapshot& world, std::string_view id, std::string key, Duration window, std::string text,
                    double x, double y, double z, std::vector<std::string> actors);

// The bystanders of something seen at (x, y, z), leaving out one entity: at most two speak (the second
// by chance, after a pause) and remember it. Blocks its caller for the pause; any task but the line
// consumer.
void witnessesReact(const std::string& leaveOut, const std::string& text, double x, double y, double z);

// The reaction cool-downs held now (tests: they are dropped once past their cool-down).
std::size_t reactCooldownSize();
// Forgets the last crash of the player's car and the cool-downs (tests and benchmarks).
void clearWorldEvents();

}  // namespace corvane::vehicles
