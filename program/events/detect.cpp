/*
 * Turns the differences between two successive snapshots into events. detectEvents indexes the
 * earlier snapshot's people by id, then runs registered detectors in three ranges with its own
 * player steps in between, and finishes with the person and robbery checks. Most player steps fire
 * on a change between the two snapshots and keep nothing themselves; repeats are held back by the
 * key and window they pass to addEventData. Location changes and aiming also need a time that
 * outlasts one comparison, which DetectState holds.
 */
#include "program/events/detect.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/events/detect_steps.h"
#include "program/events/senses_port.h"
#include "program/events/vehicles_port.h"
#include "program/gamedata/data.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/npcstore.h"

namespace corvane::events {
namespace {

using namespace std::chrono_literals;

constexpr Duration kLocationGap = 20s;
constexpr double kDestinationRadius = 40;

using DetectorEntries = std::vector<Registry<Detector, DetectorFn>::Entry>;

// Runs the detectors registered for keys first..last, in registry order.
void runDetectors(const DetectorEntries& entries, Detector first, Detector last, const Snapshot& previous,
                  const Snapshot& current, const PeopleById& people) {
  // Both ends are inclusive and compare enumerator values, so the order of the Detector
  // enumeration decides which of the three calls runs a detector. A key outside all three ranges
  // is not run here.
  for (const auto& e : entries)
    if (e.key >= first && e.key <= last) e.run(previous, current, people);
}

// An empty result makes weaponStep report nothing.
std::string weaponText(std::int64_t hash) { return portOf<SensesPort>()->weaponText(hash); }

// The weapon's name after an article of the caller's: the unknown weapon's "a weapon" loses its own.
std::string withoutArticle(const std::string& name) { return name == "a weapon" ? "weapon" : name; }

// The result carries its own article, so callers put it straight after "into" or "out of".
std::string vehicleWords(const std::string& modelKey) {
  std::string info = vehicleInfo(modelKey);
  return info.empty() ? "a vehicle" : "a " + info;
}

// An event of the player's, at the player's new position.
void playerEvent(const Snapshot& current, std::string kind, std::string key, Duration window, int importance,
                 bool narrate, std::string text, Json extra = nullptr) {
  // The player is the sole actor, hence the originator with no target.
  const Player& p = current.PlayerState;
  addEventData({.World = &current,
                .Kind = std::move(kind),
                .Key = std::move(key),
                .Window = window,
                .Importance = importance,
                .Text = std::move(text),
                .X = p.X,
                .Y = p.Y,
                .Z = p.Z,
                .Actors = {"player"},
                .Narrate = narrate,
                .Extra = std::move(extra)});
}

void weatherStep(const Snapshot& current) {
  if (current.WeatherState.Prev == 0) return;
  // The port gets only the new snapshot and decides itself whether there was a change; an empty
  // result ends the step. The data keeps the names as given, while the text uses them in lower
  // case.
  auto change = portOf<SensesPort>()->weatherChange(current);
  if (!change) return;
  emitEvent({.Type = "weather_change",
             .Data = Json{{"from", change->From}, {"to", change->To}},
             .Text = "The weather changed from " + lowerAscii(change->From) + " to " + lowerAscii(change->To),
             .Importance = 1,
             .ShortLived = true});
}

void locationStep(DetectState& state, const Player& before, const Player& now, SteadyTime at) {
  // A cheap filter before any place is named: only an interior change or a new 150-unit square
  // goes further. Going from X 140 to X 155 moves from square 0 to 1 and passes; 155 to 290 stays
  // in 1 and stops.
  bool moved = before.Interior != now.Interior || std::trunc(before.X / 150) != std::trunc(now.X / 150) ||
               std::trunc(before.Y / 150) != std::trunc(now.Y / 150);
  if (!moved) return;
  std::string from = describeLocation(before.Interior != 0, before.X, before.Y);
  std::string to = describeLocation(now.Interior != 0, now.X, now.Y);
  // A new square with the same description is no arrival. Returning before the lock also means it
  // does not start the 20 s gap.
  if (from == to) return;
  {
    std::lock_guard lock(state.locationMutex);
    // A change within 20 s of the last one is dropped, not deferred.
    if (state.anyLocation && at - state.lastLocation <= kLocationGap) return;
    // Only a reported change sets the time, so dropped ones do not prolong the gap: after a report
    // at 0 s, a change at 15 s is dropped and one at 21 s is reported.
    state.lastLocation = at;
    state.anyLocation = true;
  }
  // The mutex is released by now, so it is not held while the event is dispatched to its
  // receivers.
  emitEvent({.Type = "location_change",
             .Data = Json{{"from_location", from}, {"to_location", to}},
             .Originator = "player",
             .Text = npcs::playerName() + " arrived: " + to,
             .Importance = 1,
             .ShortLived = true});
}

void weaponStep(const Snapshot& current, const Player& before, const Player& now) {
  // Changes seen while the player is in a vehicle are ignored. A swap between two non-zero weapons
  // matches neither branch below and reports nothing.
  if (before.Wpn == now.Wpn || now.Veh) return;
  if (before.Wpn == 0) {
    std::string name = weaponText(now.Wpn);
    if (!name.empty())
      playerEvent(current, "weapon_out", "wpn-out", 20s, 3, false, "The player pulled out a " + withoutArticle(name));
  } else if (now.Wpn == 0) {
    std::string name = weaponText(before.Wpn);
    if (!name.empty())
      playerEvent(current, "weapon_away", "wpn-away", 15s, 1, false,
                  "The player put the " + withoutArticle(name) + " away");
  }
}

void destinationStep(const Snapshot& current, const Player& before, const Player& now) {
  auto dest = portOf<VehiclesPort>()->lastDest();
  if (!dest || !dest->Set) return;
  // Both distances are flat and measured to the same current destination. Coming from 45 to 38
  // reports an arrival; a destination set while the player already stands 20 away does not, as
  // both distances are then below 40.
  double nowDistance = std::hypot(now.X - dest->X, now.Y - dest->Y);
  double beforeDistance = std::hypot(before.X - dest->X, before.Y - dest->Y);
  if (nowDistance < kDestinationRadius && beforeDistance >= kDestinationRadius)
    playerEvent(current, "player_destination", "dest-reached", 30s, 2, false,
                npcs::playerName() + " reached the GPS destination: " + dest->Name,
                Json{{"destination", dest->Name}, {"reached", true}});
}

void vehicleStep(const Snapshot& current, const Player& before, const Player& now) {
  if (before.Veh == now.Veh) return;
  auto& vehicles = portOf<VehiclesPort>();
  const std::string player = npcs::playerName();
  // Entry is tested first, so whenever the new snapshot has a vehicle the exit code below is not
  // reached.
  if (now.Veh) {
    std::string vehicle = vehicleWords(now.VMK);
    std::string seat = now.Drv ? "driver" : "passenger";
    std::string tail;
    // Only a new driver can be taken for someone using another's car. A non-empty answer is the id
    // of the person who just left it, and the resulting tail also sets "taken" in the data.
    if (now.Drv)
      if (std::string who = vehicles->csEnteredDriver("player", now.VMK, now.X, now.Y); !who.empty())
        tail = ", right after " + npcs::npcName(who) + " got out of it: it doesn't look like theirs";
    playerEvent(current, "player_entered_vehicle", "veh-in", 10s, 1, false,
                player + " got into " + vehicle + " as the " + seat + tail,
                Json{{"seat", seat}, {"vehicle", vehicle}, {"taken", !tail.empty()}});
    return;
  }
  // The model and seat come from the earlier snapshot, the one in which the player was still
  // inside.
  std::string vehicle = vehicleWords(before.VMK);
  std::string seat = before.Drv ? "driver" : "passenger";
  // The flag counts in either snapshot, as it may be raised just before or just after the exit
  // shows. The return keeps an ordinary "got out" event from following.
  if (before.JKD || now.JKD) {
    vehicles->csNoteExit("player", before.VMK, true, now.X, now.Y);
    playerEvent(current, "player_pulled_out", "veh-jack", 15s, 4, true,
                "Someone pulled " + player + " out of " + vehicle, Json{{"seat", seat}, {"vehicle", vehicle}});
    return;
  }
  bool owner = false;
  // A passenger's exit is not noted with the port, and owner stays false.
  if (before.Drv) {
    vehicles->csNoteExit("player", before.VMK, false, now.X, now.Y);
    owner = vehicles->csLeftDriver("player");
  }
  std::string tail;
  // An unset flag counts as not stolen. A stolen car overrides the port's answer, so owner_assumed
  // is false as well.
  if (before.VStl.value_or(false)) {
    tail = "; it's a stolen car";
    owner = false;
  } else if (owner) {
    tail = "; nothing suggests it was stolen, so it looks like " + player + "'s own car";
  }
  playerEvent(current, "player_left_vehicle", "veh-out", 10s, 1, false,
              player + " got out of " + vehicle + " (they were the " + seat + ")" + tail,
              Json{{"seat", seat}, {"vehicle", vehicle}, {"owner_assumed", owner}});
}

}  // namespace

namespace detail {

long long cellOf(double v) {
  // Rounds down, so both sides of zero get their own cell: 160 gives 1, 10 gives 0 and -10 gives
  // -1.
  double cell = std::floor(v / 150);
  // Positions come from the plug-in; one far outside the map must not overflow the key.
  if (!(cell > -1e15 && cell < 1e15)) return 0;
  return static_cast<long long>(cell);
}

// Includes height, unlike the flat distance of destinationStep.
double distance(double ax, double ay, double az, double bx, double by, double bz) {
  double dx = ax - bx, dy = ay - by, dz = az - bz;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace detail

void detectEvents(const Snapshot* previous, const Snapshot* current) {
  if (!previous || !current) return;
  auto& state = part<DetectState>();
  const SteadyTime now = clock().steadyNow();
  const Player& before = previous->PlayerState;
  const Player& after = current->PlayerState;

  // The keys are views of the ids in the previous snapshot and the values point at its people, so
  // neither may be kept beyond this call. If an id occurs twice, the later person wins.
  PeopleById people;
  people.reserve(previous->Peds.size());
  for (const auto& p : previous->Peds) people.insert_or_assign(std::string_view(p.ID), &p);

  // One copy of the list serves all three runs.
  const auto detectors = eventPoints().detectors.entries();
  runDetectors(detectors, Detector::DetectActivities, Detector::NoteScenarios, *previous, *current, people);

  weatherStep(*current);
  locationStep(state, before, after, now);
  weaponStep(*current, before, after);
  // A zero on either side reports nothing. The event is not marked short-lived, so it is
  // dispatched but not kept in the ring.
  if (before.PC != after.PC && before.PC != 0 && after.PC != 0) {
    std::string player = npcs::playerName();
    emitEvent({.Type = "player_switched",
               .Data = Json{{"to", player}},
               .Originator = "player",
               .Text = "Now playing as " + player,
               .Importance = 2});
  }
  destinationStep(*current, before, after);
  // Only a rise counts. The key is the same for every level, so going from 1 to 2 stars within 20
  // s of the first report is dropped.
  if (after.Wanted > before.Wanted)
    playerEvent(*current, "wanted", "wanted", 20s, 4, true,
                fmt::format("The police are after the player ({} star{})", after.Wanted, after.Wanted == 1 ? "" : "s"),
                Json{{"stars", after.Wanted}});

  runDetectors(detectors, Detector::WatchWanted, Detector::GroanTick, *previous, *current, people);

  // Fires when shooting starts, not while it lasts. personChecks builds the same key for other
  // shooters, so one cell gives one gunfire event per 45 s whoever fires: X 310, Y 20 makes
  // "gunfire-2-0".
  if (after.Shooting && !before.Shooting)
    playerEvent(*current, "gunfire", fmt::format("gunfire-{}-{}", detail::cellOf(after.X), detail::cellOf(after.Y)),
                45s, 4, true, "Gunshots: the player fired a gun");
  vehicleStep(*current, before, after);
  // The loss must exceed 15: 100 to 85 is silent, 100 to 84 reports. A drop to zero is left out.
  if (before.HP > 0 && after.HP > 0 && after.HP < before.HP - 15)
    playerEvent(*current, "hurt", "player-hurt", 15s, 3, false, "The player got hurt");
  // While the road world events are on, they report crashes themselves.
  if (!C()->WorldEvents && after.Veh && after.Drv && before.Veh && before.Speed > 15 &&
      after.Speed < 0.4 * before.Speed)
    playerEvent(*current, "crash", "crash", 20s, 3, true, "The player crashed their vehicle");
  // The snapshot gives only a flag here, so the player's position stands in for the place and no
  // actor is named.
  if (current->Explosion && !previous->Explosion)
    addEventData({.World = current,
                  .Kind = "explosion",
                  .Key = "explosion",
                  .Window = 15s,
                  .Importance = 5,
                  .Text = "There was an explosion nearby",
                  .X = after.X,
                  .Y = after.Y,
                  .Z = after.Z,
                  .Narrate = true});
  detail::threatCheck(state, *current, now);

  runDetectors(detectors, Detector::DetectDriving, Detector::DetectPlayerState, *previous, *current, people);

  // Needs the people index built above, while robberyScan looks at the new snapshot alone.
  detail::personChecks(state, *current, people, now);
  detail::robberyScan(*current);
}

}  // namespace corvane::events
