/*
 * Compares two successive snapshots and turns sudden changes in the player's vehicle and in the
 * people nearby into events, then has people react aloud. detectWorldEvents checks the player's
 * vehicle first and then the watched people, so a crash just found can already quiet the ones
 * around it. What it finds goes through fireWorldEvent, which stores the event and may start
 * witnesses or passengers. Reactions run later on other tasks: they work from copied ids and texts
 * and take a fresh snapshot where they need one. The cool-downs are shared between tasks under a
 * lock, but the last player crash belongs to the line consumer, so detection has to run there.
 */
#include "program/vehicles/worldevents.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/config/config.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/memory/relations.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/senses/player_state.h"
#include "program/vehicles/wheel.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

// Turns snapshot speeds into miles per hour for the texts. The limits in the rules below are raw
// snapshot speeds: 9 is about 20 mph, 18 about 40 and 30 about 67.
constexpr double kMph = 2.237;

// The ids must match those passed to fireWorldEvent; one without a row gets importance 2 and no
// narration. Importance also decides whether passengers speak (above 2), and the last column
// permits narration, which the configuration can still turn off.
constexpr WorldEventDef kDefs[] = {
    {"player_crash", "Player crash", "The player's vehicle hits something hard (a sudden stop at speed).", 4, true},
    {"player_big_crash", "Player big crash", "A high-speed crash, a rollover or the engine wrecked.", 5, true},
    {"player_hit_ped", "Player hits someone", "The player runs into or over a person with a vehicle.", 5, true},
    {"player_vehicle_fire", "Player's vehicle on fire", "The player's vehicle catches fire.", 5, true},
    {"player_burnout", "Player burnout", "The player does a burnout (tires screeching).", 2, false},
    {"car_crash", "Car crash nearby", "A vehicle nearby stops dead at speed: a crash.", 3, true},
    {"bike_crash", "Biker wipes out", "Someone on a motorbike or bicycle comes off it at speed.", 3, true},
    {"ped_hit_by_car", "Someone hit by a car", "A person nearby gets hit by a vehicle.", 4, true},
    {"burnout", "Burnout nearby", "A driver nearby does a burnout: tires screeching, smoke.", 2, false},
    {"horn", "Horn", "A driver nearby leans on the horn.", 1, false},
    {"vehicle_fire", "Vehicle on fire", "A vehicle nearby is on fire.", 4, true},
    {"rollover", "Vehicle rolled over", "A vehicle nearby rolled over.", 4, true},
    {"speeding", "Speeding past", "A vehicle tears past very fast close by.", 1, false},
};

// A cool-down held only while it can still refuse: an entry past its own cool-down is dropped whenever
// a key is claimed, so the map does not keep every scene and victim of a long session.
struct Cooldowns {
  // The length is kept with the time because keys differ, 20 s for a victim and 30 s for a scene,
  // and the clean-up has to judge an entry without knowing its kind.
  struct Stamp {
    SteadyTime at;
    Duration cooldown;
  };
  std::mutex mutex;  // the cool-down lock: guards stamps
  std::unordered_map<std::string, Stamp> stamps;
};

// The flag says whether lastPlayerCrash holds a real time, so an unset stamp cannot pass for a
// recent crash.
struct RoadState {
  Cooldowns cooldowns;
  SteadyTime lastPlayerCrash{};  // the line consumer only
  bool anyPlayerCrash = false;   // the line consumer only
};
RoadState& roadState() { return part<RoadState>(); }

// True (and the key stamped now) when key did not fire within its cool-down.
bool claimCooldown(const std::string& key, Duration cooldown) {
  auto& c = roadState().cooldowns;
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(c.mutex);
  // After this sweep whatever is left is still cooling down, so finding the key is enough to
  // refuse. Claimed at 0 s for 20 s, a key is refused at 19 s and free at 20 s. A refusal does not
  // extend the time.
  std::erase_if(c.stamps, [&](const auto& e) { return now - e.second.at >= e.second.cooldown; });
  if (c.stamps.contains(key)) return false;
  c.stamps[key] = {now, cooldown};
  return true;
}

double radiusR() {
  const double r = C()->NearbyRadius;
  // A radius set below 5, zero included, is replaced by 16. The watch distance is then 40 and the
  // reach for witnesses 19.
  return r < 5 ? 16 : r;
}

double toPlayer(const Snapshot& w, const Ped& p) {
  const Player& me = w.PlayerState;
  return wheel::spatial(p.X, p.Y, p.Z, me.X, me.Y, me.Z);
}

const WorldEventDef* defOf(std::string_view id) {
  for (const auto& d : kDefs)
    if (d.id == id) return &d;
  return nullptr;
}

void speak(int priority, const std::string& key, const std::string& speaker, const std::string& prompt, int depth) {
  dialogue::requestSpeak(priority, key, prompt, 0,
                         [speaker, prompt, depth](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                           dialogue::npcRespondT(speaker, "player", prompt, depth, turn);
                         });
}

bool knowsPlayer(const Ped& p) {
  // Followers and guards are settled without a lookup. Then a record with a CVID counts as knowing
  // the player, and last the relation decides, looked up by the ped's id when there is no record
  // key.
  if (p.Follower || p.Guard) return true;
  const npcs::NPC npc = npcs::npcSnapshot(p.ID);
  if (!npc.CVID.empty()) return true;
  return memory::relationLevel(memory::getRelation(npc.Key.empty() ? p.ID : npc.Key, "player")) != "stranger";
}

void accidentReact(const std::string& victim, const std::string& text, bool byPlayer, std::stop_token stop) {
  // Held per victim, so a second hit on the same person within 20 s brings no new injury note and
  // no new cries.
  if (!claimCooldown(victim, 20s)) return;
  senses::noteHurt(victim, "your legs, hip and ribs (a car hit you)");
  if (!clock().sleepFor(1200ms, stop)) return;
  // The snapshot is taken after the wait, so it shows how the victim came out of it: dead or
  // alive, and where they lie. If they are no longer in it, the witnesses stay silent too.
  SnapshotPtr world = currentWorld();
  const Ped* p = world ? world->ped(victim) : nullptr;
  if (!p) return;
  const std::string player = npcs::playerName();
  // The victim speaks when alive, close enough to the player and acquainted with them. Strangers
  // say nothing themselves; the witnesses react either way.
  if (!p->Dead && p->Human && toPlayer(*world, *p) <= radiusR() + 3 && knowsPlayer(*p)) {
    std::string prompt = "(You just got hit by a car";
    if (byPlayer) prompt += " that " + player + " was driving";
    prompt += ". It hurts. React out loud right now, in pain and shock";
    if (byPlayer) prompt += ", at " + player;
    prompt += ".)";
    speak(2, "accident-victim", victim, prompt, 1);
  }
  // witnessesReact measures from where the victim is now, after the wait, and leaves them out of
  // the witnesses.
  const double x = p->X, y = p->Y, z = p->Z;
  witnessesReact(victim, text + " (" + (p->Dead ? "they're not moving" : "they're down") + ")", x, y, z);
}

void passengersReact(const std::string& text, int importance) {
  SnapshotPtr world = currentWorld();
  // A burnout, at importance 2, passes without comment; a crash at 4 or a fire at 5 gets one.
  if (!world || importance <= 2) return;
  std::vector<const Ped*> riders;
  for (const Ped& p : world->Peds)
    if (p.InPV && p.Human && !p.Dead) riders.push_back(&p);
  if (riders.empty()) return;
  // Companions come first and the rest keep their snapshot order. One rider speaks, the first. The
  // pointers stay valid because world holds the snapshot.
  std::stable_partition(riders.begin(), riders.end(), [](const Ped* p) { return p->Follower; });
  const Ped& first = *riders.front();
  npcs::getNPC(first.ID);
  const std::string player = npcs::playerName();
  std::string prompt;
  // The prompt has to say who was at the wheel. When the chosen rider is the driver, nobody speaks
  // here; after a crash the driver's own line comes from npcDriverCrashReact.
  if (world->PlayerState.Drv)
    prompt = fmt::format(
        "You're riding in {}'s vehicle, {} is driving, and this just happened: {}. React to it right now, to {}.",
        player, player, text, player);
  else if (first.Drv) return;
  else
    prompt = fmt::format(
        "You're riding in a car {} is NOT driving ({} is a passenger too) and this just happened: {}. React to it right now.",
        player, player, text);
  speak(2, "passenger", first.ID, prompt, 0);
}

void npcDriverCrashReact(const std::string& driver, double mph, std::stop_token stop) {
  if (!clock().sleepFor(900ms, stop)) return;
  const std::string prompt = fmt::format(
      "(You were driving and you just crashed the car at about {:.0f} mph, with {} riding with you. React right now, as "
      "the driver: it was you at the wheel.)",
      mph, npcs::playerName());
  speak(2, "driver-crash", driver, prompt, 1);
}

// The player's car between the two snapshots.
void playerVehicle(const Snapshot& current, const Player& before, const Player& now) {
  const std::string player = npcs::playerName();
  // Stays empty when the player is not driving and no living driver sits in their vehicle; the
  // event is then laid to the player.
  std::string driverId, driverName = "the driver";
  if (now.Drv) {
    driverId = "player";
    driverName = player;
  } else {
    for (const Ped& p : current.Peds)
      if (p.InPV && p.Drv && !p.Dead) driverId = p.ID;
    if (!driverId.empty()) driverName = npcs::npcName(driverId);
  }
  const std::string vehicle =
      now.Drv ? player + "'s vehicle" : "the car " + driverName + " was driving (" + player + " riding along)";
  // Positive when the vehicle slowed down. The speed in the texts is the one before the impact.
  const double drop = before.Speed - now.Speed;
  const double mph = before.Speed * kMph;
  // One ground is enough: a loss of more than 14 from above 18, a vehicle that has just rolled
  // over, or more than 300 of engine health gone. The engine is compared when both snapshots carry
  // a value.
  const bool big = (drop > 14 && before.Speed > 18) || (now.VRoll && !before.VRoll) ||
                   (before.VEng && now.VEng && *before.VEng - *now.VEng > 300);
  // From 20 down to 12 the drop is 8, which needs the collision flag. Down to 9 it is 11 and
  // counts without it, and down to 5 it is 15, already a big crash. Hard braking alone stays below
  // these limits more easily than an impact does.
  const bool crash = !big && drop > 7 && before.Speed > 9 && (now.VCol || drop > 10);
  const std::string actor = driverId.empty() ? "player" : driverId;
  if (big || crash) {
    std::string text = big ? fmt::format("{} smashed {} at {:.0f} mph", driverName,
                                         now.Drv ? "their vehicle" : "the car with " + player + " in it", mph)
                           : fmt::format("{} crashed {} into something at {:.0f} mph", driverName,
                                         now.Drv ? "their vehicle" : "the car", mph);
    // Both sizes of crash go out under the same key and window. The actor matters beyond the
    // record: with the player first the passengers react, while another driver first gets the
    // driver's own line instead.
    fireWorldEvent(current, big ? "player_big_crash" : "player_crash", "pcrash", 15s, std::move(text), now.X, now.Y,
                   now.Z, {actor});
    auto& state = roadState();
    // Set whether or not the crash event is switched on, because it also quiets the sudden stops
    // of others close by for the next 4 s.
    state.lastPlayerCrash = clock().steadyNow();
    state.anyPlayerCrash = true;
    if (!driverId.empty() && driverId != "player")
      runInBackground("npcDriverCrashReact",
                      [driverId, mph](std::stop_token stop) { npcDriverCrashReact(driverId, mph, stop); });
  }
  // Fires on the change from not burning to burning, so a vehicle that goes on burning does not
  // report itself with each snapshot.
  if (now.VFire && !before.VFire)
    fireWorldEvent(current, "player_vehicle_fire", "pfire", 30s, vehicle + " caught fire", now.X, now.Y, now.Z,
                   {"player"});
  if (now.VBO && !before.VBO && now.Drv)
    fireWorldEvent(current, "player_burnout", "pburn", 20s, player + " did a burnout, tires screaming", now.X, now.Y,
                   now.Z, {"player"});
}

// One person of both snapshots within the watch radius; several rules may fire for one person.
void person(const Snapshot& current, const Player& before, const Ped& was, const Ped& p, bool crashQuiet) {
  const Player& me = current.PlayerState;
  const double d = toPlayer(current, p);
  // The label may make the person's record: only for a rule that fires.
  std::string labelText;
  auto label = [&]() -> const std::string& {
    if (labelText.empty()) labelText = events::pedLabel(p);
    return labelText;
  };
  auto fire = [&](std::string_view id, std::string key, Duration window, std::string text,
                  std::vector<std::string> actors) {
    fireWorldEvent(current, id, std::move(key), window, std::move(text), p.X, p.Y, p.Z, std::move(actors));
  };
  if (p.HitV && !was.HitV && !p.Wrp && !was.Wrp) {
    // Laid to the player when they sit in a vehicle, the victim is within 8 and the speed before
    // was above 3, about 7 mph. The earlier speed is used because the impact may already have
    // slowed the car.
    const bool byPlayer = me.Veh && before.Speed > 3 && d < 8;
    std::string text = byPlayer ? fmt::format("{} hit {} with their vehicle", npcs::playerName(), label())
                                : label() + " got hit by a car";
    // Putting the player first in the actors is what makes fireWorldEvent ask the passengers for a
    // reaction.
    if (byPlayer) fire("player_hit_ped", "phit-" + p.ID, 60s, text, {"player", p.ID});
    else fire("ped_hit_by_car", "hit-" + p.ID, 60s, text, {p.ID});
    // Being hit is not a scene kind, so fireWorldEvent starts no witnesses for it; this task does
    // so, after the victim's own reaction.
    runInBackground("accidentReact",
                    [id = p.ID, text, byPlayer](std::stop_token stop) { accidentReact(id, text, byPlayer, stop); });
  }
  // People in the player's vehicle are covered by playerVehicle, and a car within 20 that stops
  // just after the player's crash is taken as part of it. The hit rule stands above this line and
  // still counts.
  if (p.InPV || (crashQuiet && d < 20)) return;
  // In a vehicle in both snapshots, so getting out is not read as a crash. From 20 to 10 the loss
  // is 10 and counts; from 20 to 12 it is 8 and does not.
  const bool speedFell = was.Veh && p.Veh && was.VS > 12 && was.VS - p.VS > 9;
  if (speedFell && (was.Bike || p.Bike))
    fire("bike_crash", "bcrash-" + p.ID, 60s, label() + " crashed their bike", {p.ID});
  if (speedFell && !was.Bike && !p.Bike)
    fire("car_crash", "crash-" + p.ID, 60s, "A car crashed nearby (" + label() + " was driving)", {p.ID});
  // Now off the bike, so this cannot fire together with the rule above, which needs them still in
  // a vehicle. A calm dismount at 8 or less without ragdoll is no accident. Both rules use the
  // same key for one person.
  if (was.Veh && was.Bike && !p.Veh && (p.Ragdoll || was.VS > 8))
    fire("bike_crash", "bcrash-" + p.ID, 60s, label() + " came off their bike", {p.ID});
  // This rule and the three after it look for a flag that has just come on, so a long burnout or a
  // stuck horn is reported at its start.
  if (p.BO && !was.BO)
    fire("burnout", "burn-" + p.ID, 45s, label() + " is doing a burnout, tires screeching and smoking", {p.ID});
  if (p.HN && !was.HN) fire("horn", "horn-" + p.ID, 30s, label() + " is leaning on the horn", {p.ID});
  if (p.VF && !was.VF) fire("vehicle_fire", "vfire-" + p.ID, 120s, "A vehicle is on fire (" + label() + "'s)", {p.ID});
  if (p.VR && !was.VR) fire("rollover", "roll-" + p.ID, 120s, label() + "'s vehicle rolled over", {p.ID});
  // Unlike the flag rules this one holds for as long as the car is fast and near, so successive
  // snapshots fire it again; the key per person and the 60 s window go along for that. It is
  // skipped while the player is in a vehicle.
  if (p.Veh && p.VS > 30 && d < 15 && !me.Veh)
    fire("speeding", "speed-" + p.ID, 60s, fmt::format("A car tore past at about {:.0f} mph", p.VS * kMph), {p.ID});
}

bool sceneKind(std::string_view id) {
  // These kinds get their witnesses from fireWorldEvent. People hit by a car are left out because
  // accidentReact brings the witnesses itself, and a second set would speak over them.
  return id == "rollover" || id == "car_crash" || id == "bike_crash" || id == "vehicle_fire";
}

}  // namespace

// The span points at the static table, so a caller may keep it.
std::span<const WorldEventDef> worldEventDefs() { return kDefs; }

Json worldEventsJson() {
  Json out = Json::array();
  for (const auto& d : kDefs)
    out.push_back({{"id", std::string(d.id)},
                   {"name", std::string(d.name)},
                   {"description", std::string(d.description)},
                   {"importance", d.importance},
                   {"narrate", d.narrate}});
  return out;
}

bool worldEventOn(std::string_view id) {
  ConfigRef c = C();
  if (!c->WorldEvents) return false;
  // The list names what is off, so an id it does not mention counts as on.
  return std::ranges::find(c->WorldEventsOff, id) == c->WorldEventsOff.end();
}

void detectWorldEvents(const Snapshot& previous, const Snapshot& current, const events::PeopleById& was) {
  if (!C()->WorldEvents) return;
  // Wider than the reach for spoken reactions: with a radius of 16, events are noticed up to 40
  // away while witnesses must be within 19 of the player.
  const double watch = 2.5 * radiusR();
  const Player& before = previous.PlayerState;
  const Player& now = current.PlayerState;
  // In a vehicle in both snapshots; stepping out of a moving car would otherwise look like a
  // sudden stop.
  if (before.Veh && now.Veh) playerVehicle(current, before, now);

  const auto& state = roadState();
  // Read after playerVehicle, so a crash found in this very pass already counts.
  const bool crashQuiet = now.Veh && state.anyPlayerCrash && clock().steadyNow() - state.lastPlayerCrash < 4s;
  for (const Ped& p : current.Peds) {
    if (!p.Human || p.ID.empty()) continue;
    auto it = was.find(p.ID);
    // Someone who has just come into view has no earlier state to compare with and is passed over
    // once. The entries of was are read through pointers, so what they point to has to outlive
    // this call.
    if (it == was.end() || toPlayer(current, p) > watch) continue;
    person(current, before, *it->second, p, crashQuiet);
  }
}

void fireWorldEvent(const Snapshot& world, std::string_view id, std::string key, Duration window, std::string text,
                    double x, double y, double z, std::vector<std::string> actors) {
  if (!worldEventOn(id)) return;
  const WorldEventDef* def = defOf(id);
  const int importance = def ? def->importance : 2;
  const bool narrate = def && def->narrate && C()->Narration;
  // Copied before the actors are moved into the event; the reactions below still need it.
  const std::string first = actors.empty() ? std::string() : actors.front();
  events::addEventData({.World = &world,
                        .Kind = "world_" + std::string(id),
                        .Key = key,
                        .Window = window,
                        .Importance = importance,
                        .Text = text,
                        .X = x,
                        .Y = y,
                        .Z = z,
                        .Actors = std::move(actors),
                        .Narrate = narrate,
                        .Extra = nullptr});
  // Claimed under a key of its own, so a scene reported again within 30 s does not start the
  // voices anew. The person it happened to is left out of the witnesses.
  if (sceneKind(id))
    if (claimCooldown("scene|" + key, 30s))
      (void)afterDelay("sceneReact", 1500ms, [first, text, x, y, z] { witnessesReact(first, text, x, y, z); });
  if (first == "player")
    runInBackground("passengersReact", [text, importance](std::stop_token) { passengersReact(text, importance); });
}

// Picks at most two people and can block for 2.5 s between them, so it belongs on a task and not
// on the line consumer. A fresh snapshot is used because the event may be over a second old by
// now.
void witnessesReact(const std::string& leaveOut, const std::string& text, double x, double y, double z) {
  SnapshotPtr world = currentWorld();
  if (!world) return;
  const double near = radiusR() + 3;
  struct Candidate {
    const Ped* ped;
    double distance;
  };
  std::vector<Candidate> all;
  for (const Ped& p : world->Peds) {
    if (p.ID == leaveOut || p.Dead || !p.Human || p.Prot) continue;
    const double at = wheel::spatial(p.X, p.Y, p.Z, x, y, z);
    // Both distances must hold: near the player, so the line can be heard, and within 35 of the
    // scene, so they could have seen it.
    if (toPlayer(*world, p) > near || at > 35) continue;
    all.push_back({&p, at});
  }
  std::ranges::stable_sort(all, [](const Candidate& a, const Candidate& b) {
    // Companions come before strangers even when they stand farther away; within each group the
    // nearer one goes first.
    const bool ca = a.ped->Follower || a.ped->Guard, cb = b.ped->Follower || b.ped->Guard;
    if (ca != cb) return ca;
    return a.distance < b.distance;
  });
  const std::string player = npcs::playerName();
  for (std::size_t i = 0; i < all.size() && i < 2; ++i) {
    const Ped& p = *all[i].ped;
    if (i == 1) {
      // A draw above 0.5 leaves it at one witness. Otherwise the second speaks 2.5 s later, still
      // from the same snapshot, which world keeps alive meanwhile.
      if (randomUnit() > 0.5) return;
      if (!clock().sleepFor(2500ms, Program::current().stopToken())) return;
    }
    const std::string prompt =
        p.Follower || p.Guard
            ? fmt::format("(You're with {} and you just saw it: {}. React out loud right now, to {}.)", player, text,
                          player)
            : fmt::format(
                  "(You just saw it: {}. React out loud right now: shock, concern, anger at the driver, whatever "
                  "you'd really say.)",
                  text);
    npcs::getNPC(p.ID);
    // Written before the line is requested, so the witness remembers the scene even if their turn
    // to speak does not come.
    npcs::addMemory(p.ID, "You saw " + text + ".");
    speak(i == 0 ? 2 : 3, "accident-witness", p.ID, prompt, 1);
  }
}

std::size_t reactCooldownSize() {
  auto& c = roadState().cooldowns;
  std::lock_guard lock(c.mutex);
  // Entries that have run out are counted until the next claim sweeps them away.
  return c.stamps.size();
}

void clearWorldEvents() {
  auto& state = roadState();
  {
    std::lock_guard lock(state.cooldowns.mutex);
    state.cooldowns.stamps.clear();
  }
  // These two are not under the lock, as they belong to the line consumer; no detection may be
  // running while this is called.
  state.anyPlayerCrash = false;
  state.lastPlayerCrash = {};
}

}  // namespace corvane::vehicles
