/*
 * Finds what a person can do right where they stand and carries out the choice a reply makes. A
 * prompt's text comes from a fresh list of nearby activities, objects and shops, numbered L1, L2
 * and so on, and that same list is stored under the person's key. When the reply names an ID,
 * localInteraction looks it up there, marks the item done and sends the act, leaving walks to a
 * job that finishes on arrival. The offered lists and the done times are shared between tasks,
 * each under its own mutex. Both sides must use the same key for a person, or the reply's ID would
 * not meet its list.
 */
#include "program/senses/local_things.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/memory/vehicles_port.h"
#include "program/npcs/groups.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/persona/roles.h"
#include "program/senses/actions_port.h"
#include "program/senses/companions_port.h"
#include "program/senses/extras.h"
#include "program/senses/vehicles_port.h"
#include "program/senses/world_events.h"
#include "program/templates/companions_port.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;

constexpr double kDoReach = 30;
constexpr double kThingReach = 30;
// Objects this many metres or more above or below are left out; their reach is measured flat, so
// height needs its own limit.
constexpr double kThingHeight = 6;
constexpr double kShopReach = 45;
constexpr std::size_t kShops = 5;
constexpr std::size_t kMaxDo = 6;
// With at most kMaxDo activities sorted to the front, at least six places remain for seats,
// objects and shops.
constexpr std::size_t kMaxItems = 12;
constexpr double kArrived = 3.5;
// One check a second, so a walk is given up after about 90 seconds.
constexpr int kWalkChecks = 90;
constexpr double kStaffReach = 12;
// Someone who merely plays a scenario must stand closer to count as staff than a member of the
// service group does.
constexpr double kStaffInScenario = 6;
constexpr double kCrowdReach = 12;
constexpr Duration kOrderAfter = 4s;
// The text before " (" is also the key under which the seat is remembered as done, so changing it
// changes that key.
constexpr std::string_view kSeatLabel = "the nearest seat or spot to sit, lean or hang out at (whatever is right here)";

struct Offered {
  std::vector<LocalThing> things;
  SteadyTime at{};
};

// The lists offered and the items done, by NPC key (a part).
struct LocalTables {
  std::mutex offeredMutex;  // guards offered
  std::map<std::string, Offered, std::less<>> offered;
  std::mutex doneMutex;  // guards done; never held with offeredMutex
  std::map<std::string, std::map<std::string, SteadyTime>, std::less<>> done;
};
LocalTables& tables() { return part<LocalTables>(); }

// Falls back to the ID for a person without a key, as localThingsText does, so that both reach the
// same entries.
std::string keyOf(const npcs::NPC& npc) { return npc.Key.empty() ? npc.ID : npc.Key; }

bool companion(const npcs::NPC& npc) { return npc.Following || npc.Guard; }

// The text form of a position in an act's argument, with one decimal: 12.34, 5, 30 gives
// "12.3,5.0,30.0".
std::string point(double x, double y, double z) { return fmt::format("{:.1f},{:.1f},{:.1f}", x, y, z); }

// Only the text is lowered, so part must already be lower case.
bool containsNoCase(std::string_view text, std::string_view part) {
  return lowerAscii(text).find(part) != std::string::npos;
}

// Whether what the other person is doing names a spot to use (a seat, a wall, a bar) rather than a
// scenario to play. Only whole words count, and not after "not": "standing; not sitting" is no seat
// and "barber" no bar. Bytes of UTF-8 are letters, so no accented word splits into a match.
bool namesSpotToUse(std::string_view label) {
  // Compared with whole lower-case words, so an entry with a capital or a space would never match.
  static constexpr std::array<std::string_view, 5> kSpotWords{"sitting", "leaning", "lying", "bench", "bar"};
  const std::string lower = lowerAscii(label);
  auto letter = [](unsigned char c) { return std::isalnum(c) || c >= 0x80; };
  std::string_view previous;
  for (std::size_t i = 0; i < lower.size();) {
    if (!letter(static_cast<unsigned char>(lower[i]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < lower.size() && letter(static_cast<unsigned char>(lower[end]))) ++end;
    const std::string_view word(lower.data() + i, end - i);
    // Only the word directly before counts. In "standing; not sitting", "sitting" follows "not"
    // and is passed over; in "sitting on a bench" the first word already decides.
    if (previous != "not" && std::find(kSpotWords.begin(), kSpotWords.end(), word) != kSpotWords.end()) return true;
    previous = word;
    i = end;
  }
  return false;
}

// The list stays until the next prompt of the person replaces it, so that a late reply still means
// what its model saw.
void keepOffered(const std::string& key, std::vector<LocalThing> things) {
  auto& t = tables();
  std::lock_guard lock(t.offeredMutex);
  t.offered[key] = Offered{std::move(things), clock().steadyNow()};
}

// Hands out a copy, so the caller works without the lock while a new prompt may replace the list.
// An empty list is still an answer; nullopt means that none was offered.
std::optional<std::vector<LocalThing>> offeredTo(const std::string& key) {
  auto& t = tables();
  std::lock_guard lock(t.offeredMutex);
  auto it = t.offered.find(key);
  if (it == t.offered.end()) return std::nullopt;
  return it->second.things;
}

// Walks the person to the item and uses it, orders at a shop's counter or goes inside. The item was
// marked done when it was chosen and stays so when it is not reached.
void walkAndUse(const LocalThing& thing, const std::string& what, const npcs::NPC& person, Duration given,
                std::stop_token stop) {
  bool arrived = false;
  SnapshotPtr world;
  // Sleeps before each look, so the walk ordered just before has time to begin. A missing snapshot
  // uses up a check; a person who is gone, dead, fighting or fleeing ends the wait.
  for (int i = 0; i < kWalkChecks && !arrived; ++i) {
    if (!clock().sleepFor(1s, stop)) return;
    world = currentWorld();
    if (!world) continue;
    const Ped* p = world->ped(person.ID);
    if (!p || p->Dead || p->Combat || p->Flee) break;
    arrived = distance2(p->X, p->Y, thing.X, thing.Y) < kArrived;
  }
  // Past this point world is set, because arrival is found only in a snapshot; the staff and crowd
  // checks below use that same one.
  if (!arrived) return;
  const std::string at = point(thing.X, thing.Y, thing.Z);
  auto& actions = portOf<ActionsPort>();
  // An object is just used; the purchase, the item and the memory below belong to shops.
  if (thing.Kind == "thing") {
    actions->act(ActVerb::UseNear, "", at, person);
    return;
  }
  std::string bought(trimSpace(what));
  if (bought.empty()) bought = "something";
  // Cuts the label back to the name: "Corner Shop (store): go in, buy something" gives "Corner
  // Shop".
  const std::string shop = thing.Label.substr(0, thing.Label.find(" ("));
  if (const std::string staff = staffNear(world.get(), person.ID, thing.X, thing.Y); !staff.empty()) {
    // Someone serves here, so the person walks up to them and orders aloud after kOrderAfter,
    // which leaves time to get there.
    sendCmd(cmd::act(ActVerb::Approach, person.ID, staff, ""));
    const std::string instruction = fmt::format("(You're at the counter of {}. Order {} from {}, short and natural.)",
                                                shop, bought, npcs::npcName(staff));
    (void)afterDelay("local order", kOrderAfter, [id = person.ID, staff, instruction] {
      // The nested lambdas run after this function has returned, so they own copies of the IDs and
      // the instruction.
      dialogue::requestSpeak(dialogue::kUrgent, "order", instruction, 0,
                             [id, staff, instruction](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                               dialogue::npcRespondT(id, staff, instruction, 2, turn);
                             });
    });
    publish("action", person.Name, person.Name + " orders " + bought + " at " + shop);
  } else if (portOf<VehiclesPort>()->interiorAt(thing.X, thing.Y, thing.Z) >= 1 ||
             peopleNear(world.get(), person.ID, thing.X, thing.Y, kCrowdReach) > 0) {
    // Nobody serves, but the place has an interior or at least one other person close by, so it is
    // used on the spot.
    actions->act(ActVerb::UseNear, "", at, person);
    publish("action", person.Name, person.Name + " is in " + shop + " buying " + bought);
  } else {
    // Neither staff, interior nor people: the person goes inside for the given time, passed in
    // milliseconds, so 75 seconds becomes "75000".
    actions->act(ActVerb::GoInside, "",
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(given).count()), person);
    publish("action", person.Name, person.Name + " went inside " + shop + " and bought " + bought);
  }
  // All three ways of buying end here with the item owned and a memory that tells the person not
  // to go back for it.
  npcs::withNPC(keyOf(person), [&](npcs::NPC& n) { n.Items.push_back(bought); });
  npcs::addMemory(keyOf(person), "You got " + bought + " at " + shop + ". Done: you have it now, no need to go back.");
}

}  // namespace

// Leaves out the bracket and what follows, so one shop keeps one key: "Corner Shop (store): go in,
// buy something" gives "corner shop". A label without " (" is used whole.
std::string localDoneKey(std::string_view label) { return lowerAscii(trimSpace(label.substr(0, label.find(" (")))); }

void localDone(const std::string& key, std::string_view label) {
  auto& t = tables();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(t.doneMutex);
  auto& mine = t.done[key];
  // Expired entries of this person are dropped at each new one, which keeps the map from growing;
  // doing an item again restarts its time.
  std::erase_if(mine, [&](const auto& entry) { return now - entry.second >= kLocalDoneFor; });
  mine[localDoneKey(label)] = now;
}

// Gives the age and whether it still counts as done. An item never done gives zero and false, an
// expired one its true age and false, so callers must look at the flag.
std::pair<Duration, bool> localDoneAgo(const std::string& key, std::string_view label) {
  auto& t = tables();
  std::lock_guard lock(t.doneMutex);
  auto it = t.done.find(key);
  if (it == t.done.end()) return {Duration{}, false};
  auto found = it->second.find(localDoneKey(label));
  if (found == it->second.end()) return {Duration{}, false};
  const Duration since = clock().steadyNow() - found->second;
  return {since, since < kLocalDoneFor};
}

// Whole minutes, rounded down: 59 seconds is "a moment", 119 seconds "1 min".
std::string humanDur(Duration d) {
  if (d < 60s) return "a moment";
  return fmt::format("{} min", std::chrono::duration_cast<std::chrono::minutes>(d).count());
}

std::vector<LocalThing> localThingsFor(const Snapshot& world, const Ped& person) {
  std::vector<LocalThing> out;
  // Someone in a vehicle gets no activities and no seat, but objects and shops are still listed.
  if (!person.Veh) {
    std::vector<std::int64_t> taken;
    // The person's own scenario counts as taken, so they are not told to do what they already do.
    if (person.Scnt != 0) taken.push_back(person.Scnt);
    std::vector<std::pair<double, const Ped*>> candidates;
    for (const Ped& p : world.Peds) {
      if (p.ID == person.ID || p.Dead || !p.Human || p.Veh || p.Scnt == 0) continue;
      if (std::find(taken.begin(), taken.end(), p.Scnt) != taken.end()) continue;
      const double d = distance3(p.X, p.Y, p.Z, person.X, person.Y, person.Z);
      if (d < kDoReach) candidates.emplace_back(d, &p);
    }
    // Nearest first, so that each scenario is represented by the closest person playing it; the
    // check against taken below then passes over the others.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t doItems = 0;
    for (const auto& [d, p] : candidates) {
      if (doItems >= kMaxDo) break;
      if (std::find(taken.begin(), taken.end(), p->Scnt) != taken.end()) continue;
      taken.push_back(p->Scnt);
      std::string doing = persona::postureOf(*p);
      // The posture in words is preferred; the scenario's name stands in, and an activity with
      // neither is not offered.
      if (doing.empty()) doing = scenarioName(static_cast<std::uint32_t>(p->Scnt));
      if (doing.empty()) continue;
      std::string who = portOf<templates::CompanionsPort>()->otherFor(person.ID, p->ID);
      if (who.empty()) who = p->Male ? "the man" : "the woman";
      out.push_back({"", fmt::format("do what {} is doing: {}", who, doing), "do", p->Scnt, p->X, p->Y, p->Z, d});
      ++doItems;
    }
    // Has no position of its own, so it takes the person's and distance 0. That sorts it ahead of
    // objects and shops and makes the prompt leave out the metres.
    out.push_back({"", std::string(kSeatLabel), "seat", 0, person.X, person.Y, person.Z, 0});
  }
  // The spots are empty until this has run; after the first load it returns at once.
  loadRuntimeExtras();
  for (const rtSpot& spot : extraSpots()) {
    if (std::abs(spot.Z - person.Z) >= kThingHeight) continue;
    const double d = distance2(spot.X, spot.Y, person.X, person.Y);
    if (d < kThingReach) out.push_back({"", spot.Name, "thing", 0, spot.X, spot.Y, spot.Z, d});
  }
  for (const rtSpot& spot : spotsNear(kShops, {}, person.X, person.Y, kShopReach)) {
    if (spot.Kind.empty() || containsNoCase(spot.Kind, "district")) continue;
    // The height is the person's own, not one taken from the spot.
    out.push_back({"", fmt::format("{} ({}): go in, buy something", spot.Name, spot.Kind), "shop", 0, spot.X, spot.Y,
                   person.Z, distance2(spot.X, spot.Y, person.X, person.Y)});
  }
  // Companions lose the items their port refuses. This happens before the cut and the numbering,
  // so refused items take no place and leave no gap.
  if (std::optional<npcs::NPC> record = npcs::personaOrNPC(person.ID); record && companion(*record)) {
    auto& companions = portOf<CompanionsPort>();
    std::erase_if(out, [&](const LocalThing& thing) { return !companions->followerThingOK(thing, *record); });
  }
  // Activities come first, then the rest, each by distance: a shop at 5 m still follows an
  // activity at 20 m.
  std::stable_sort(out.begin(), out.end(), [](const LocalThing& a, const LocalThing& b) {
    if ((a.Kind == "do") != (b.Kind == "do")) return a.Kind == "do";
    return a.D < b.D;
  });
  if (out.size() > kMaxItems) out.resize(kMaxItems);
  // Numbered last, after sorting and cutting. An ID therefore means something only together with
  // this very list.
  for (std::size_t i = 0; i < out.size(); ++i) out[i].ID = "L" + std::to_string(i + 1);
  return out;
}

std::string localThingsText(const std::string& id) {
  const SnapshotPtr world = currentWorld();
  if (!world) return "";
  const Ped* p = world->ped(id);
  if (!p) return "";
  std::vector<LocalThing> things = localThingsFor(*world, *p);
  std::string key = npcs::npcKeyFor(id);
  if (key.empty()) key = id;
  std::string text;
  for (const LocalThing& thing : things) {
    // A done item loses its ID in the text but keeps its place in the list. With L2 done 150
    // seconds ago, the prompt shows L1, "done 2 min ago" and L3, and L3 still finds the right
    // item.
    if (auto [since, recent] = localDoneAgo(key, thing.Label); recent)
      text += fmt::format("- (done {} ago: {}; you finished it, move on)\n", humanDur(since), thing.Label);
    else if (thing.D > 0) text += fmt::format("- {}: {}, {:.0f} m\n", thing.ID, thing.Label, thing.D);
    else text += fmt::format("- {}: {}\n", thing.ID, thing.Label);
  }
  // The list is moved away here, so this must stay after the loop that reads it.
  keepOffered(key, std::move(things));
  return std::string(trimSpace(text));
}

void offerLocalThings(const npcs::NPC& person, std::vector<LocalThing> things) {
  keepOffered(keyOf(person), std::move(things));
}

std::optional<std::vector<LocalThing>> thingsOffered(const std::string& key) { return offeredTo(key); }

// Carries out the item a reply chose. The returned text describes a started seat, object or shop;
// it is empty when nothing was done, and also for an activity, which publishes its own line.
std::string localInteraction(const SnapshotPtr& world, const std::string& item, const std::string& what,
                             const npcs::NPC& person) {
  const Ped* p = world ? world->ped(person.ID) : nullptr;
  // Checked before the item is marked done, so a companion in a car, or with a car following, can
  // still choose it later.
  if (p && (companion(person) || p->Follower || p->Guard) &&
      (p->Veh || portOf<memory::VehiclesPort>()->carFollowing(keyOf(person)))) {
    writeSessionLog("action", person.Name + ": LocalInteraction skipped (your companion is in a car)");
    return "";
  }
  const std::string key = keyOf(person);
  std::vector<LocalThing> list;
  // Without an offered list one is built from the present snapshot, and the ID then counts in that
  // order. An offered list that is empty is not rebuilt.
  if (auto offered = offeredTo(key)) list = std::move(*offered);
  else if (p) list = localThingsFor(*world, *p);
  const std::string wanted = lowerAscii(trimSpace(item));
  auto found = std::find_if(list.begin(), list.end(), [&](const LocalThing& t) { return lowerAscii(t.ID) == wanted; });
  if (found == list.end()) return "";
  const LocalThing thing = *found;
  if (localDoneAgo(key, thing.Label).second) {
    publish("action", person.Name, "LocalInteraction: already did " + thing.Label + " (skipped)");
    return "";
  }
  // Marked before anything is sent, so a second reply naming the same item during the walk is
  // skipped.
  localDone(key, thing.Label);
  Duration given = std::chrono::seconds(60 + randomBetween(0, 30));
  // Beyond 15 m the way is added at 1.4 m per second: 28 m gives 20 seconds more on top of the 60
  // and the random part.
  if (thing.D > 15) given += std::chrono::seconds(static_cast<std::int64_t>(thing.D / 1.4));
  auto& actions = portOf<ActionsPort>();
  auto& companions = portOf<CompanionsPort>();
  companions->releaseForAction(person.ID, given);
  // The detour gets the same time as the release, so both cover the same stretch.
  if (companion(person)) companions->startDetour(person.ID, "LocalInteraction", given);
  const std::string at = point(thing.X, thing.Y, thing.Z);
  if (thing.Kind == "seat") {
    actions->act(ActVerb::Sit, "", "", person);
    return "LocalInteraction: " + thing.Label;
  }
  if (thing.Kind == "thing" || thing.Kind == "shop") {
    // The walk is ordered at once, but waiting for the arrival can take about 90 seconds and so
    // runs in a job, with its own copies of the item and the person.
    actions->act(ActVerb::Goto, "", at, person);
    (void)startJob("local walk", [thing, what, person, given](std::stop_token stop) {
      walkAndUse(thing, what, person, given, stop);
    });
    return "LocalInteraction: " + thing.Label;
  }
  // What remains is an activity. One that names a seat, wall or bar uses the spot where the other
  // person is; another is played as a scenario, with the argument as hash and milliseconds, such
  // as "123:75000".
  if (namesSpotToUse(thing.Label)) actions->act(ActVerb::UseNear, "", at, person);
  else
    actions->act(ActVerb::Scenario, "",
                 fmt::format("{}:{}", static_cast<std::uint32_t>(thing.Scen),
                             std::chrono::duration_cast<std::chrono::milliseconds>(given).count()),
                 person);
  publish("action", person.Name, person.Name + ": " + thing.Label);
  return "";
}

// Finds the nearest living person who could serve at the position, leaving out followers, guards
// and the asking person. At 8 m a member of the service group counts, but someone merely playing a
// scenario does not. Empty when there is none.
std::string staffNear(const Snapshot* world, const std::string& id, double x, double y) {
  if (!world) return "";
  const Ped* best = nullptr;
  double bestD = 0;
  for (const Ped& p : world->Peds) {
    if (p.ID == id || p.Dead || !p.Human || p.Follower || p.Guard || p.Prot) continue;
    const double d = distance2(p.X, p.Y, x, y);
    if (d >= kStaffReach) continue;
    const bool serving =
        npcs::groupName(static_cast<std::uint32_t>(p.Grp)) == "REL_SERVICE" || (p.Scen && d < kStaffInScenario);
    if (serving && (!best || d < bestD)) best = &p, bestD = d;
  }
  return best ? best->ID : "";
}

// Counts living humans closer than r on the flat, height ignored. Unlike staffNear it includes
// followers and guards; without a snapshot it gives 0.
int peopleNear(const Snapshot* world, const std::string& leaveOut, double x, double y, double r) {
  if (!world) return 0;
  int n = 0;
  for (const Ped& p : world->Peds)
    if (p.ID != leaveOut && !p.Dead && p.Human && distance2(p.X, p.Y, x, y) < r) ++n;
  return n;
}

}  // namespace corvane::senses
