/*
 * Compares the people near the player between two snapshots and adds events for what changed:
 * weapons, threats, vehicles, running, falls and water. It also reports sirens, the player walking
 * in or out of buildings, and red lights run by the player. detectSenseEvents pairs each person
 * with its earlier state from previousPeople, and a PersonCheck makes the comparisons and fills
 * the batch that all checks share. The whole run holds the detector's mutex, and the batch is
 * flushed after its release.
 */
#include "program/senses/sense_events.h"

#include <cmath>
#include <mutex>
#include <numbers>

#include "program/base/background.h"
#include "program/base/jobs.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/events/vehicles_port.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/npcstore.h"
#include "program/senses/extras.h"
#include "program/senses/vehicles_port.h"
#include "program/senses/world_events.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;

// Weapons and threats are noticed up to and including 40 m, vehicles and movement only below 25 m.
constexpr double kSeenReach = 40;
constexpr double kCloseReach = 25;
constexpr double kSirenReach = 40;
constexpr double kBuildingSpotReach = 40;
constexpr double kRedLightSpeed = 12;

// The detector's own lock: two runs never overlap (a part). Held for a whole run while the people's names
// are looked up (the store lock) and the car exits are asked (the vehicles' locks), so it comes first;
// nothing takes it from inside those, and the events are added only once it is let go.
struct SenseDetector {
  std::mutex mutex;  // held for a whole run; nothing else takes it
};

// An absent flag counts as false, so going from absent to true is a change, and from absent to
// false is not.
bool on(const std::optional<bool>& flag) { return flag.value_or(false); }

std::string vehicleWords(const std::string& modelKey) {
  std::string info = vehicleInfo(modelKey);
  return info.empty() ? "a vehicle" : "a " + info;
}

// Holds one person's current and earlier state. Its members are references, some of them to
// variables of the loop in detectSenseEvents, so it must not outlive one round of that loop.
struct PersonCheck {
  const Snapshot& current;
  const Ped& now;
  const Ped& before;
  const std::string& label;
  EventBatch& batch;

  void add(std::string kind, std::string key, Duration window, int importance, std::string text, Json data = nullptr) {
    // The event is given the address of the snapshot; current therefore has to live until the
    // flush, which detectSenseEvents does before it returns.
    batch.add({.World = &current,
               .Kind = std::move(kind),
               .Key = std::move(key),
               .Window = window,
               .Importance = importance,
               .Text = std::move(text),
               .X = now.X,
               .Y = now.Y,
               .Z = now.Z,
               .Actors = {now.ID},
               .Extra = std::move(data)});
  }

  void weapons() {
    // Armed must go from false to true, so swapping one weapon for another gives no event.
    if (now.Armed && !before.Armed && !now.Follower) {
      std::string weapon = weaponText(now.Wpn);
      if (weapon.empty()) weapon = "a weapon";
      add("weapon_drawn", "wd-" + now.ID, 60s, 3, label + " pulled out " + weapon, Json{{"weapon", weapon}});
    } else if (before.Armed && !now.Armed) {
      add("weapon_holstered", "wh-" + now.ID, 60s, 1, label + " put their weapon away");
    }
    if (on(now.Thr) && !on(before.Thr) && !now.Follower && !now.Guard)
      add("threat_response", "thr-" + now.ID, 45s, 3, label + " is reacting to a threat (the game's own reaction)");
  }

  void vehicles(const std::string& player) {
    // Only getting in or out counts. Someone with Veh set in both snapshots gives no event, even
    // after changing from one vehicle to another.
    if (now.Veh && !before.Veh) {
      std::string seat = now.Drv ? "driver" : "passenger";
      std::string suffix = now.InPV ? " (" + player + "'s car)" : "";
      std::string vehicle = vehicleWords(now.VMK);
      std::string taken;
      // Asked only about a driver, and not for the player's car. csEnteredDriver names who got out
      // of the vehicle before, or answers with an empty string; a name adds the remark to the text
      // and sets "taken" in the data.
      if (now.Drv && !now.InPV)
        if (std::string who = portOf<events::VehiclesPort>()->csEnteredDriver(now.ID, now.VMK, now.X, now.Y);
            !who.empty())
          taken = ", right after " + (who == "player" ? player : npcs::npcName(who)) +
                  " got out of it: it doesn't look like theirs";
      add("entered_vehicle", "ev-" + now.ID, 30s, 1,
          label + " got into " + vehicle + " as the " + seat + suffix + taken,
          Json{{"seat", seat},
               {"driver", now.Drv},
               {"player_vehicle", now.InPV},
               {"vehicle", vehicle},
               {"taken", !taken.empty()}});
    } else if (before.Veh && !now.Veh) {
      // Seat, model and the player's-car flag come from the earlier state, because the person is
      // no longer in a vehicle now.
      std::string seat = before.Drv ? "driver" : "passenger";
      std::string suffix = before.InPV ? " (" + player + "'s car)" : "";
      std::string vehicle = vehicleWords(before.VMK);
      // Followers and guards are not watched. VehiclesPort in this job is the senses' own port, a
      // different one from the events::VehiclesPort used for entries and exits.
      if (before.InPV && !now.Follower && !now.Guard)
        // The watch over one who got out lasts about two minutes: a job.
        (void)startJob("afterLeftPlayersCar",
                       [id = now.ID](std::stop_token) { portOf<VehiclesPort>()->afterLeftPlayersCar(id); });
      std::string owner;
      if (before.Drv && !before.InPV) {
        auto& vehicles = portOf<events::VehiclesPort>();
        // The exit is noted before csLeftDriver is asked about the same person. Unless that
        // answers true, owner stays empty and "owner_assumed" is false.
        vehicles->csNoteExit(now.ID, before.VMK, false, now.X, now.Y);
        if (vehicles->csLeftDriver(now.ID)) owner = "; nothing suggests it was stolen, so it's probably their car";
      }
      add("left_vehicle", "lv-" + now.ID, 30s, 1,
          label + " got out of " + vehicle + " (they were the " + seat + ")" + suffix + owner,
          Json{{"seat", seat},
               {"driver", before.Drv},
               {"player_vehicle", before.InPV},
               {"vehicle", vehicle},
               {"owner_assumed", !owner.empty()}});
    }
  }

  void movement() {
    const bool running = now.MV == "run" || now.MV == "sprint";
    // Counts only a start from walking or standing still. A run right after a fall gives nothing,
    // and neither do people who flee or follow the player.
    if (running && (before.MV == "walk" || before.MV == "still") && !now.Flee && !now.Follower)
      add("started_running", "run-" + now.ID, 60s, 1, label + " started running");
    if (now.MV == "fall" && before.MV != "fall") add("fell", "fall-" + now.ID, 60s, 2, label + " fell");
    // MV "swim" and Wat each count as being in the water, and both must have been clear before:
    // someone with Wat set who then starts to swim gives no second event.
    if ((now.MV == "swim" || now.Wat) && before.MV != "swim" && !before.Wat)
      add("went_swimming", "swim-" + now.ID, 120s, 1, label + " went into the water");
  }
};

// Does not compare with the previous snapshot, so every run with a siren closer than 40 m adds the
// event, under the same key and window. The return keeps it to one per run, however many sirens
// are near.
void sirenCheck(const Snapshot& current, EventBatch& batch) {
  const Player& me = current.PlayerState;
  for (const VehInfo& v : current.Vehs) {
    if (!v.Siren || distance2(v.X, v.Y, me.X, me.Y) >= kSirenReach) continue;
    batch.add({.World = &current,
               .Kind = "siren_passing",
               .Key = "siren",
               .Window = 60s,
               .Importance = 2,
               .Text = "A siren wails past",
               .X = v.X,
               .Y = v.Y,
               .Z = v.Z});
    return;
  }
}

void buildingCheck(const Snapshot& previous, const Snapshot& current, EventBatch& batch, const std::string& player) {
  const Player& before = previous.PlayerState;
  const Player& now = current.PlayerState;
  // Driving in or out counts as neither. Going straight from one interior to another, say from 12
  // to 30, passes this test but matches neither branch below, so it gives no event.
  if (before.Interior == now.Interior || now.Veh) return;
  if (now.Interior == 0) {
    batch.add(playerEvent(current, "walked_outside", "out", 20s, 1, player + " walked back outside"));
  } else if (before.Interior == 0) {
    // With no spot within 40 m the text still works: "walked into a building".
    auto spots = spotsNear(1, {}, now.X, now.Y, kBuildingSpotReach);
    std::string place = spots.empty() ? std::string("a building") : spots[0].Name;
    batch.add(
        playerEvent(current, "walked_inside", "in", 20s, 1, player + " walked into " + place, Json{{"place", place}}));
  }
}

}  // namespace

// Judges by the other cars: one with Lights set that is not the player's and is almost standing
// still (Sp up to 1.5), close by, counts as waiting at the light the player is passing.
bool ranRedLight(const Snapshot& world) {
  const Player& me = world.PlayerState;
  const double theta = std::numbers::pi * me.H / 180;
  const double c = std::cos(theta), s = std::sin(theta);
  for (const VehInfo& v : world.Vehs) {
    if (!v.Lights || v.Mine || v.Sp > 1.5) continue;
    const double dx = v.X - me.X, dy = v.Y - me.Y;
    // Turns the offset into the player's own axes, first sideways, then along the heading; the
    // absolute values make left and right, ahead and behind count alike. At heading 90, c is 0 and
    // s is 1, so a car at dx -6, dy 3 is 3 m to the side and 6 m along, which is inside both
    // limits.
    if (std::fabs(dx * c + dy * s) < 5.5 && std::fabs(-dx * s + dy * c) < 8) return true;
  }
  return false;
}

void detectSenseEvents(const Snapshot& previous, const Snapshot& current, const events::PeopleById& previousPeople) {
  EventBatch batch;
  {
    std::lock_guard lock(part<SenseDetector>().mutex);
    const std::string player = npcs::playerName();
    for (const Ped& p : current.Peds) {
      auto found = previousPeople.find(p.ID);
      // A person without an earlier state has nothing to be compared with, so a newcomer can give
      // events from its second snapshot on.
      if (found == previousPeople.end() || !p.Human || p.Dead) continue;
      const double d = fromPlayer(current, p);
      if (d > kSeenReach) continue;
      const std::string label = events::pedLabel(p);
      PersonCheck check{current, p, *found->second, label, batch};
      check.weapons();
      if (d >= kCloseReach) continue;
      check.vehicles(player);
      check.movement();
    }
    sirenCheck(current, batch);
    buildingCheck(previous, current, batch, player);
    const Player& me = current.PlayerState;
    // The order matters: && stops at the first false, so claimRedLight is called only when the
    // player is driving fast enough and a waiting car has been found.
    if (me.Veh && me.Drv && me.Speed > kRedLightSpeed && ranRedLight(current) &&
        portOf<VehiclesPort>()->claimRedLight())
      batch.add(playerEvent(current, "ran_red_light", "redlight", 120s, 2, player + " ran a red light"));
  }
  batch.flush();
}

}  // namespace corvane::senses
