/*
 * Sends a person on foot to someone or something described in words and lets them know when they
 * get there. goOver drives it: it checks the person's state, has resolveGoTarget turn the words
 * into a target, starts the goOverArrive job and then sends the move command. A companion also
 * gets a detour and a second job, watchReturn, which ends the detour once the player is too far
 * away. The two jobs run on their own and read a new snapshot at each look, so they notice changes
 * that come after the start.
 */
#include "program/companions/goover.h"

#include <cctype>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/joaat.h"
#include "program/actions/act.h"
#include "program/actions/builtins.h"
#include "program/actions/run_args.h"
#include "program/actions/vehicles_port.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/companions/carfollow.h"
#include "program/companions/detours.h"
#include "program/companions/packages.h"
#include "program/companions/vehicles_port.h"
#include "program/config/config.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/senses/local_things.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

constexpr Duration kStay = 30min;
// Long enough for the fallback range: 200 m in 180 seconds needs about 1.1 m/s. A later arrival
// gets no memory and no chance to speak.
constexpr Duration kArriveFor = 180s;

const Regex& vehicleWords() {
  static const Regex pattern(R"((?i)\b(car|vehicle|truck|van|suv|bike|motorcycle|wreck|ride)\b)");
  return pattern;
}
// Overrides vehicleWords in resolveGoTarget: "the driver of the red car" matches both patterns and
// is looked for among the people.
const Regex& personWords() {
  static const Regex pattern(
      R"((?i)\b(driver|man|woman|guy|girl|lady|dude|person|people|kid|him|her|them|cop|officer)\b)");
  return pattern;
}

double flat(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }
double space(const Ped& p, const Player& pl) {
  return std::sqrt((p.X - pl.X) * (p.X - pl.X) + (p.Y - pl.Y) * (p.Y - pl.Y) + (p.Z - pl.Z) * (p.Z - pl.Z));
}
bool anyOf(const std::string& text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}
bool labelled(const std::string& upper, char first) {
  return upper.size() >= 2 && upper[0] == first && std::isdigit(static_cast<unsigned char>(upper[1]));
}
double metres(std::int64_t configured) { return configured > 0 ? static_cast<double>(configured) : 200.0; }

GoTarget personTarget(const Ped& p) { return {p.ID, npcs::npcName(p.ID), p.X, p.Y, p.Z}; }

// Picks the nearest human, other than the person who goes, that fits the words. Unknown words
// filter nothing, so a description without a known one gives the nearest living human.
std::optional<GoTarget> describedPerson(const Snapshot& world, const std::string& lower, const Ped& self) {
  const bool hurt = anyOf(lower, {"hurt", "injur", "down", "ground", "bleed", "shot", "dead", "body", "lying"});
  // "woman" contains "man", so male is tested only when female isn't set; with both set, the
  // filter below would leave nobody.
  const bool female = anyOf(lower, {"woman", "girl", "lady", "her"});
  const bool male = !female && anyOf(lower, {"man", "guy", "dude", "him"});
  const bool police = anyOf(lower, {"cop", "police", "officer"});
  const std::int64_t cop = joaat("COP"), playerCop = joaat("REL_PLAYER_COP");
  const Ped* best = nullptr;
  double bestD = std::numeric_limits<double>::max();
  for (const Ped& p : world.Peds) {
    if (p.ID == self.ID || !p.Human) continue;
    // When someone hurt is asked for, one sign is enough and the dead count too; otherwise the
    // dead are left out. Health is a sign from 1 to 149, so a value of 0 alone isn't one.
    if (hurt ? !(p.Dead || p.Down || p.Ragdoll || p.DS >= 4 || (p.HP >= 1 && p.HP <= 149)) : p.Dead) continue;
    if ((female && p.Male) || (male && !p.Male)) continue;
    if (police && p.Grp != cop && p.Grp != playerCop) continue;
    const double d = flat(p.X, p.Y, self.X, self.Y);
    if (d < bestD) best = &p, bestD = d;
  }
  if (!best) return std::nullopt;
  return personTarget(*best);
}

std::optional<GoTarget> describedVehicle(const Snapshot& world, const std::string& lower, const Ped& self) {
  // A crash is found through the people in the vehicle, and the spot is that person's position. If
  // nobody fits, the search goes on to the nearest vehicle.
  if (anyOf(lower, {"crash", "wreck", "fire", "burn", "flip", "roll"})) {
    const Ped* best = nullptr;
    double bestD = std::numeric_limits<double>::max();
    for (const Ped& p : world.Peds) {
      if (p.ID == self.ID || !p.Veh || !(p.VC || p.VF || p.VR || p.HitV)) continue;
      const double d = flat(p.X, p.Y, self.X, self.Y);
      if (d < bestD) best = &p, bestD = d;
    }
    if (best) return GoTarget{"", "the crashed car", best->X, best->Y, best->Z};
  }
  const std::string player = lowerAscii(npcs::playerName());
  // Without the empty test a missing player name would match whatever the text says, as find("")
  // returns 0, and the player's own vehicles would no longer be held back.
  const bool ownToo =
      lower.find("your") != std::string::npos || (!player.empty() && lower.find(player) != std::string::npos);
  const VehInfo* best = nullptr;
  double bestD = std::numeric_limits<double>::max();
  for (const VehInfo& v : world.Vehs) {
    if (v.Mine && !ownToo) continue;
    const double d = flat(v.X, v.Y, self.X, self.Y);
    if (d < bestD) best = &v, bestD = d;
  }
  if (!best) return std::nullopt;
  return GoTarget{"", portOf<VehiclesPort>()->vehicleName(best->MK), best->X, best->Y, best->Z};
}

// Follows again once the player is farther than back, or the companion is out of sight.
void watchReturn(const std::string& key, const std::string& id, double back, std::stop_token stop) {
  // When kStay runs out the loop just stops; goOverDetour has scheduled the package's removal for
  // the same span.
  const SteadyTime start = clock().steadyNow();
  while (clock().steadyNow() - start < kStay) {
    const npcs::NPC npc = npcs::npcSnapshot(key);
    // A cleared DetourUntil means the detour has already ended, so the job leaves without ending
    // it a second time.
    if (npc.DetourUntil.isZero() || !actions::isCompanion(npc)) return;
    if (const SnapshotPtr world = currentWorld()) {
      const Ped* ped = world->ped(id);
      if (!ped || space(*ped, world->PlayerState) > back)
        return endDetour(key, id, fmt::format("you're more than {:.0f} m away: following you again", back));
    }
    if (!clock().sleepFor(2s, stop) || stop.stop_requested()) return;
  }
}

// The companion's stay over there, with the job that brings them back; undone when the job cannot start.
Result<void> goOverDetour(const npcs::NPC& person) {
  const double back = metres(C()->GoOverReturnM);
  const std::string key = actions::storeKey(person);
  // 1800000 is kStay in milliseconds (30 * 60 * 1000), written out, so a change of kStay has to be
  // made here too.
  actions::act(ActVerb::Detour, "", fmt::format("{},{:.0f},stay", 1800000, back), person);
  registerPackage(person.ID, kDetourPackage, 40, 0, false, "none", "", "GoOver");
  scheduleRemoval(person.ID, kDetourPackage, kStay);
  // Has to be set before the job starts, because watchReturn leaves at its first look when
  // DetourUntil is zero.
  npcs::withNPC(key, [](npcs::NPC& npc) { npc.DetourUntil = Time(clock().now() + kStay); });
  auto watching =
      startJob("goOverReturn", [key, id = person.ID, back](std::stop_token stop) { watchReturn(key, id, back, stop); });
  if (!watching)
    endDetour(key, person.ID, "the watch over their return could not start (" + watching.error().message + ")");
  return watching;
}

// Looks once a second until the person is close enough, then leaves a memory, an event and a
// request to speak. It ends without these when time runs out, when the person is gone, dead,
// fighting or in a vehicle, or when the one they went to has left the snapshot.
void goOverArrive(const std::string& key, const std::string& id, const GoTarget& target, const std::string& why,
                  std::stop_token stop) {
  const SteadyTime start = clock().steadyNow();
  for (bool first = true;; first = false) {
    if (!first && (!clock().sleepFor(1s, stop) || stop.stop_requested())) return;
    if (clock().steadyNow() - start > kArriveFor) return;
    const SnapshotPtr world = currentWorld();
    if (!world) continue;
    const Ped* ped = world->ped(id);
    if (!ped || ped->Dead || ped->Combat || ped->Veh) return;
    // A thing, car or place keeps the point found at the start, with a radius of 3.5 m. A person's
    // position is read afresh at each look, with 2.5 m, since they may walk on. other stays null
    // for a point and decides the wording below.
    double x = target.x, y = target.y, radius = 3.5;
    const Ped* other = nullptr;
    if (!target.ped.empty()) {
      other = world->ped(target.ped);
      if (!other) return;
      x = other->X, y = other->Y, radius = 2.5;
    }
    if (flat(ped->X, ped->Y, x, y) > radius) continue;
    const std::string state = other ? " (" + dialogue::pedState(*other) + ")" : "";
    const std::string name = npcs::npcName(id);
    npcs::addMemory(
        key, "You went over to " + target.label + state + (why.empty() ? "" : " to " + why) + ". You're there now.");
    events::emitEvent({.Type = "arrived_at",
                       .Data = Json{{"target", target.label}, {"why", why}},
                       .Originator = id,
                       .Target = target.ped,
                       .Text = name + " got to " + target.label,
                       .Importance = 1,
                       .ShortLived = true});
    writeSessionLog("action", name + " got to " + target.label);
    const std::string whyPart = why.empty() ? "" : ", where you went to " + why;
    const std::string line =
        other ? fmt::format(
                    "(You've reached {}{}{}. Now you can see them up close. Say something only if you would right "
                    "now - to them, or out loud - otherwise answer exactly [QUIET].)",
                    target.label, state, whyPart)
              : fmt::format("(You've reached {}{}. Say something only if you would right now, otherwise answer exactly "
                            "[QUIET].)",
                            target.label, whyPart);
    const std::string listener = other ? target.ped : "self";
    dialogue::requestSpeak(2, "go-over", line, 0,
                           [id, listener, line](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                             dialogue::npcRespondT(id, listener, line, 1, turn);
                           });
    return;
  }
}

}  // namespace

// Asked twice: as def.eligible, and again in goOver, because the person may have got into a car or
// a fight in between.
bool goOverAllowed(const Ped& ped, const npcs::NPC& person) {
  return !ped.Veh && !ped.InPV && !ped.Combat && !carFollowing(actions::storeKey(person)) &&
         !portOf<actions::VehiclesPort>()->inRide(person.ID) && !person.Waiting;
}

// Tries labels first, then names, then descriptions. A label that finds nothing isn't an error but
// falls through to the later steps as ordinary text.
std::optional<GoTarget> resolveGoTarget(const Snapshot& world, const std::string& target, const npcs::NPC& person,
                                        const Ped& ped) {
  const std::string trimmed(trimSpace(target));
  const std::string lower = lowerAscii(trimmed), upper = upperAscii(trimmed);
  if (labelled(upper, 'P')) {
    const auto labels = dialogue::nearbyLabels(person.ID);
    if (auto it = labels.find(upper); it != labels.end())
      if (const Ped* p = world.ped(it->second)) return personTarget(*p);
  } else if (labelled(upper, 'L')) {
    std::vector<senses::LocalThing> things;
    // The list offered to the person comes first, so that L2 means the thing they were shown; a
    // fresh list may be numbered differently.
    if (auto offered = senses::thingsOffered(actions::storeKey(person))) things = std::move(*offered);
    if (things.empty()) things = senses::localThingsFor(world, ped);
    for (const senses::LocalThing& t : things)
      if (upperAscii(t.ID) == upper) return GoTarget{"", t.Label, t.X, t.Y, t.Z};
  } else if (labelled(upper, 'C')) {
    if (auto car = portOf<VehiclesPort>()->carByRef(actions::storeKey(person), trimmed); car && !car->ID.empty())
      return GoTarget{"", portOf<VehiclesPort>()->vehicleName(car->MK), car->X, car->Y, car->Z};
  }
  const std::string player = lowerAscii(npcs::playerName());
  // The player is no target here: words that mean them give none, which goOver reports as nobody
  // found.
  if (lower.empty() || lower == "player" || lower == "you" || lower == player) return std::nullopt;
  for (const Ped& p : world.Peds) {
    if (p.ID == ped.ID || !p.Human) continue;
    const std::string name = lowerAscii(npcs::npcName(p.ID));
    // An empty name is contained in whatever text is given and would match at once; "someone"
    // names nobody in particular.
    if (name.empty() || name == "someone") continue;
    // Matches both ways: "anna" finds "anna smith", and so does "anna smith over there". The first
    // match in snapshot order wins, not the nearest.
    if (name.find(lower) != std::string::npos || lower.find(name) != std::string::npos) return personTarget(p);
  }
  if (vehicleWords().find(lower) && !personWords().find(lower))
    if (auto car = describedVehicle(world, lower, ped)) return car;
  return describedPerson(world, lower, ped);
}

// The checks come first, then the arrival job, the release, a companion's detour and last the move
// itself, so a refusal on the way sends no move command. A failed check gives an empty text, a job
// that can't start a sentence with the reason.
std::string goOver(const SnapshotPtr& world, const npcs::NPC& person,
                   const std::map<std::string, std::string>& params) {
  const Ped* ped = world ? world->ped(person.ID) : nullptr;
  if (!ped) return "";
  auto param = [&](const char* name) {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  };
  if (!goOverAllowed(*ped, person)) {
    publish("action", person.Name,
            "GoOver: not while they're in a car, following you in one, on a ride or fighting (skipped)");
    return "";
  }
  const double range = metres(C()->GoOverRangeM);
  const std::string asked = param("target");
  const auto target = resolveGoTarget(*world, asked, person, *ped);
  if (!target) {
    publish("action", person.Name, "GoOver: nobody / nothing like \"" + asked + "\" around");
    return "";
  }
  const double dist = flat(ped->X, ped->Y, target->x, target->y);
  if (dist > range) {
    publish("action", person.Name,
            fmt::format("GoOver: {} is {:.0f} m away (more than {:.0f} m)", target->label, dist, range));
    return "";
  }
  const bool run = lowerAscii(trimSpace(param("pace"))) == "run" || talkUrgent(person.ID);
  const std::string pace = run ? "run" : "walk";
  const std::string why(trimSpace(param("why")));
  // The watch over the arrival starts first: without it nobody would learn they got there.
  const std::string key = actions::storeKey(person);
  auto watching = startJob("goOverArrive", [key, id = person.ID, t = *target, why](std::stop_token stop) {
    goOverArrive(key, id, t, why, stop);
  });
  auto refused = [&](const Error& error) {
    publish("action", person.Name, "GoOver: " + person.Name + " can't go now: " + error.message);
    return person.Name + " can't go over to " + target->label + " now: " + error.message;
  };
  if (!watching) return refused(watching.error());
  // Comes after the arrival job has started, so a refusal there doesn't release the person from
  // anything.
  releaseForAction(person.ID, 600s);
  if (actions::isCompanion(person))
    if (auto stay = goOverDetour(person); !stay) return refused(stay.error());
  // A person is approached by id, a place or car by its coordinates, with ",run" added for haste,
  // as in "12.3,-45.0,30.1,run".
  if (!target->ped.empty()) sendCmd(cmd::act(ActVerb::Approach, person.ID, target->ped, pace));
  else
    sendCmd(cmd::act(ActVerb::Goto, person.ID, kZeroId,
                     fmt::format("{:.1f},{:.1f},{:.1f}{}", target->x, target->y, target->z, run ? ",run" : "")));
  writeSessionLog("action", fmt::format("{} goes over to {} ({:.0f} m, {})", person.Name, target->label, dist, pace));
  return fmt::format("{} {}s over to {}", person.Name, pace, target->label);
}

// The parameter text is a raw string with its own delimiter because it contains )" itself, which
// would end a plain one. The 200 m in the descriptions is fixed text, while goOver and
// goOverDetour measure with the configured values.
void addGoOverAction() {
  actions::ActionDef def = actions::builtinRecord(
      "Movement",
      "Walk or run over to someone or something around you (up to 200 m away): someone hurt or lying on the ground, "
      "someone you want a closer look at, a car, a thing. Use it whenever you say you're going over to someone or "
      "something (\"that girl is hurt, I'm going to check on her\"). When you get there you'll know it, and you can say "
      "something if you want.",
      "on foot (not in any vehicle, not following in a car, not on a ride), not fighting",
      "walks or runs to the person (following them if they move) or the spot; there, it's a memory and a chance to "
      "speak. A companion stays there until the player gets into a car or is 200 m away, then follows again",
      [](const SnapshotPtr& world, const npcs::NPC& person, const actions::Params& params) {
        return goOver(world, person, params);
      },
      false,
      R"json({"target": "who or what: an ID from 'People around' (P1, P2...), 'Things you can do here' (L1...) or 'Cars around' (C1...), or a name / short description (\"the hurt girl\", \"the cop\")", "pace": "walk, or run when it's urgent (someone hurt, danger, excitement)", "why": "a few words: what you're going over for (check on her, help, take a look)"})json");
  def.eligible = [](const Ped& ped, const npcs::NPC& person, const Snapshot&) { return goOverAllowed(ped, person); };
  actions::addBuiltin(actions::BuiltinAction::GoOver, std::move(def));
}

}  // namespace corvane::companions
