// The Director's stories: a friend seeks the player, a grudge, an ambush; gossip, an argument, a phone
// call; a visit, a shop errand, joining in, a carjacking.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "program/actions/act.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/jobs.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/companions/cameos.h"
#include "program/companions/restoring/restoring.h"
#include "program/dialogue/gamemaster.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/link/commands.h"
#include "program/memory/relations.h"
#include "program/npcs/groups.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/npcs/recall_person.h"
#include "program/persona/familiarity.h"
#include "program/phone/store.h"
#include "program/plugins/intel_state.h"
#include "program/senses/local_things.h"
#include "program/vehicles/carown.h"
#include "program/vehicles/drive.h"
#include "program/vehicles/visit.h"

namespace corvane::plugins {
namespace {

using namespace std::chrono_literals;

// Holds the stories the Director can try and the scenes they set off. Each takes the pass's
// snapshot, looks for people who fit, and returns false to let the Director try another story or
// true once it has set something going. Longer parts run later on background tasks, delays or
// jobs, which work on copies and fetch a fresh snapshot because the one from the pass has aged.
// Repeats are held back by the register behind inUsed and inMarkUsed, and for inSeek by lastSought
// under the task lock.
constexpr std::array<std::string_view, 12> kTopics = {"money one of them owes the other",
                                                      "a parking spot / someone's car got dinged",
                                                      "an ex, and who's seeing who now",
                                                      "someone cutting the line",
                                                      "a deal that went bad",
                                                      "who said what about whose family",
                                                      "being late, again",
                                                      "a phone that got broken",
                                                      "the rent",
                                                      "a bet on last night's game",
                                                      "someone being too loud",
                                                      "a job one of them lost"};
constexpr std::array<std::string_view, 10> kCallers = {
    "their partner", "their mom",    "a friend", "their boss", "a guy who owes them money",
    "their sister",  "their dealer", "an ex",    "a coworker", "their landlord"};
constexpr std::array<std::string_view, 9> kPurchases = {
    "a coffee", "smokes", "a soda", "gum", "a lottery ticket", "a snack", "a beer", "water", "a phone charger"};

template <std::size_t N>
std::string draw(const std::array<std::string_view, N>& table) {
  return std::string(table[randomBelow(N)]);
}

// A copy of the person's record, made first when the store has none.
npcs::NPC recordMade(const std::string& id) {
  // The store is asked to make a record only when the copy has neither an entity id nor a key,
  // which is how an unknown person reads. The id is filled in at the end so that callers can
  // always address the person.
  npcs::NPC npc = npcs::npcSnapshot(id);
  if (npc.ID.empty() && npc.Key.empty()) {
    npcs::getNPC(id);
    npc = npcs::npcSnapshot(id);
  }
  if (npc.ID.empty()) npc.ID = id;
  return npc;
}

// The importance decides whether inGossip could pass the event on: it wants more than 2, so an
// argument at 2 stays out, while a scuffle or carjacking at 3 clears that test.
void emitStory(const std::string& story, const std::string& from, const std::string& to, std::string text,
               int importance) {
  events::emitEvent({.Type = "director_story",
                     .Data = {{"story", story}},
                     .Originator = from,
                     .Target = to,
                     .Text = std::move(text),
                     .Importance = importance,
                     .ShortLived = true});
}

// The persistent characters by persistent id, copied one by one: only they are copied, not the store.
std::vector<npcs::NPC> personaRecords() {
  std::vector<npcs::NPC> out;
  // Keys are gathered first and each record is copied afterwards, so a record may have changed in
  // between; the second look at CVID drops one that no longer has it.
  for (const std::string& key : npcs::npcKeysWhere([](const npcs::NPC& n) { return !n.CVID.empty(); }))
    if (npcs::NPC npc = npcs::npcSnapshot(key); !npc.CVID.empty()) out.push_back(std::move(npc));
  // Sorting by persistent id gives callers a fixed order that doesn't hang on how the store lists
  // its keys.
  std::ranges::stable_sort(out, [](const npcs::NPC& a, const npcs::NPC& b) { return a.CVID < b.CVID; });
  return out;
}

bool relationIsFriendly(const npcs::NPC& npc) {
  const std::string level = memory::relationLevel(memory::getRelation(npc.Key, "player"));
  return level == "friend" || level == "close friend" || level == "confidant";
}

double hoursSince(const Time& t) {
  // The zero time means no contact is known. Such a person counts as away for a billion hours,
  // which clears the minimum waits in inSeek and inGrudge; inSeek caps the value before using it
  // as a weight.
  if (t.isZero()) return 1e9;
  return std::chrono::duration<double, std::ratio<3600>>(clock().now() - t.at()).count();
}

// A record can keep the entity id of someone who is gone, so the id counts only when the person
// isn't marked as despawned and the snapshot really holds that entity.
bool aroundAlready(const Snapshot& world, const npcs::NPC& npc) {
  return !npc.Despawned && !npc.ID.empty() && world.ped(npc.ID) != nullptr;
}

// The approach of a visit: the drive in when it came by car, the walk-up, then the scene.
void visitApproach(std::stop_token stop, std::string visitorKey, std::string visitor, std::string host,
                   std::string hostName, std::string topic, bool byCar, double hx, double hy, double hz) {
  if (!clock().sleepFor(1500ms, stop)) return;
  if (byCar) {
    vehicles::driveParkWalk(hostName, true, hx, hy, hz, npcs::npcSnapshot(visitorKey));
    // Waits up to 300 rounds of a second for the visitor to be out of the car with the drive
    // finished. A visitor missing from a snapshot is waited for, but one who is dead or fighting
    // ends the visit. When the rounds run out, the walk-up is ordered anyway.
    for (int s = 0; s < 300; ++s) {
      if (!clock().sleepFor(1s, stop)) return;
      const SnapshotPtr world = currentWorld();
      if (!world) continue;
      const Ped* p = world->ped(visitor);
      if (p && (p->Dead || p->Combat)) return;
      if (p && !p->Veh && !vehicles::drivingTo(visitorKey)) break;
    }
  }
  sendCmd(cmd::act(ActVerb::Approach, visitor, host, ""));
  // Up to 30 rounds for the two to come within 4 of each other. Unlike the drive, either one
  // missing from the snapshot ends the visit here. If they are still apart after the last round,
  // the scene is started all the same.
  for (int s = 0; s < 30; ++s) {
    const SnapshotPtr world = currentWorld();
    if (world) {
      const Ped* a = world->ped(visitor);
      const Ped* b = world->ped(host);
      if (!a || !b) return;
      if (apart(*a, *b) < 4) break;
    }
    if (!clock().sleepFor(1s, stop)) return;
  }
  dialogue::triggerGameMasterTopic(topic, visitor, host);
}

}  // namespace

// Takes the later of the last talk and the newest phone message. LastSeen counts only when both
// are unknown, so merely having been seen doesn't shorten the time since a real exchange.
Time lastWithPlayer(const npcs::NPC& person) {
  Time t = person.LastTalk;
  const auto messages = phone::thread(person.Key);
  if (!messages.empty() && messages.back().Time > t) t = messages.back().Time;
  return t.isZero() ? person.LastSeen : t;
}

// Puts the visitor on the line from the player through the host, on the host's far side, aiming
// for 105 from the player but at least 28 past the host. With the player at (0, 0) and the host at
// (20, 0), it adds 85 and gives (105, 0). With the host at (90, 0), 105 - 90 is just 15, so 28 is
// added and the result is (118, 0).
Point2 visitSpawnPoint(double playerX, double playerY, double hostX, double hostY) {
  const double dx = hostX - playerX, dy = hostY - playerY, length = std::hypot(dx, dy);
  const double beyond = std::max(28.0, 105.0 - std::max(1.0, length));
  // A host right at the player has no far side: any direction will do.
  const double ux = length > 0 ? dx / length : 1.0, uy = length > 0 ? dy / length : 0.0;
  return {hostX + ux * beyond, hostY + uy * beyond};
}

bool inSeek(const Snapshot& world) {
  const Player& player = world.PlayerState;
  std::string last;
  {
    std::lock_guard lock(intel().mutex);
    last = intel().lastSought;
  }
  std::vector<std::pair<npcs::NPC, double>> candidates;
  for (npcs::NPC& npc : personaRecords()) {
    if (aroundAlready(world, npc) || !relationIsFriendly(npc)) continue;
    if (!companions::nearHomeOrWork(player.X, player.Y, 300, npc)) continue;
    const double hours = hoursSince(lastWithPlayer(npc));
    if (hours < 0.25 || npc.Key == last) continue;
    // The longer the time apart, the likelier the visit, up to two days: 1 hour weighs 1.5, while
    // 48 hours and 500 hours both weigh 48.5. The added half keeps a recent contact in the
    // running.
    candidates.emplace_back(std::move(npc), std::min(hours, 48.0) + 0.5);
  }
  if (candidates.empty() || player.Veh || player.Interior != 0) return false;
  double total = 0;
  for (const auto& c : candidates) total += c.second;
  // A weighted draw: walk the list, taking each weight off until the rest falls inside one. With
  // weights 1.5 and 48.5 the total is 50; a draw of 0.02 leaves 1 and picks the first, while 0.2
  // leaves 10, then 8.5 after the first, and picks the second.
  double left = randomUnit() * total;
  // The last candidate stands by in case rounding in the subtractions carries the walk past the
  // end. The pointer stays valid because the list no longer changes.
  const npcs::NPC* chosen = &candidates.back().first;
  for (const auto& [npc, weight] : candidates) {
    if (weight > left) {
      chosen = &npc;
      break;
    }
    left -= weight;
  }
  {
    std::lock_guard lock(intel().mutex);
    // Noted before the arrival is tried, so a person who couldn't come is also passed over next
    // time. With a single candidate this means inSeek finds nobody until someone else has been
    // sought.
    intel().lastSought = chosen->Key;
  }
  // The task gets a copy, since the candidate list dies with this call. It prefers the current
  // record and falls back to the copy when the store no longer has one.
  runInBackground("inSeek", [copy = *chosen](std::stop_token) {
    npcs::NPC npc = npcs::npcSnapshot(copy.Key);
    if (npc.Key.empty()) npc = copy;
    const SnapshotPtr now = currentWorld();
    if (!now) return;
    auto arrived = companions::knownArrives(*now, npc);
    if (!arrived) inDirNote(npc.Name + " couldn't come (" + arrived.error().message + ")");
    else inDirNote(npc.Name + " is around near their home/work (" + arrived->How + ")");
  });
  // True means that an arrival was handed over, not that it worked; the outcome shows up in the
  // log later, and no other story takes its place in this pass.
  return true;
}

bool inGrudge(const Snapshot& world) {
  if (world.PlayerState.Interior != 0) return false;
  std::vector<npcs::NPC> candidates;
  for (npcs::NPC& npc : personaRecords()) {
    if (!vehicles::hostileToPlayer(npc) || npc.Following || npc.Guard) continue;
    if (inUsed("grudge|" + npc.Key) || (!npc.ID.empty() && world.ped(npc.ID))) continue;
    // 20.0 / 60 is a third of an hour: after a talk or message, a grudge rests for 20 minutes.
    if (hoursSince(lastWithPlayer(npc)) < 20.0 / 60) continue;
    candidates.push_back(std::move(npc));
  }
  if (candidates.empty()) return false;
  const npcs::NPC npc = candidates[randomBelow(candidates.size())];
  // Marked before the visit is started, so a person whose visit fails isn't drawn again while the
  // mark lasts.
  inMarkUsed("grudge|" + npc.Key);
  static constexpr std::array<std::string_view, 3> kWays = {"car", "foot", ""};
  const std::string way(kWays[randomBelow(kWays.size())]);
  if (!vehicles::startVisitFull("player", false, "they have a grudge", "", way, npc, true)) return false;
  inDirNote(npc.Name + " is coming after you");
  return true;
}

bool inAmbush(const Snapshot& world, int most) {
  const Player& player = world.PlayerState;
  // The pointers lead into the snapshot's own list, which the Director holds for the whole pass.
  std::vector<std::pair<double, const Ped*>> gang;
  for (const Ped& p : world.Peds) {
    if (p.Dead || !p.Human || p.Prot || p.Follower || p.Guard || p.PC != 0) continue;
    const double d = toPlayer(p, player);
    if (d > 45) continue;
    const std::string group = upperAscii(npcs::groupName(static_cast<std::uint32_t>(p.Grp)));
    // The name was put in upper case first, so the match ignores case: a group with GANG anywhere
    // in its name counts, but DEALER must be the whole name.
    if (group.find("GANG") == std::string::npos && group != "DEALER") continue;
    gang.emplace_back(d, &p);
  }
  if (gang.empty()) return false;
  // Nearest first, because the cut below keeps the front of the list and the front one also
  // speaks. With five in reach and a limit of 3, the three nearest attack.
  std::stable_sort(gang.begin(), gang.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // A stored limit below 1 still lets the nearest one attack: the story was chosen to happen.
  gang.resize(std::min(gang.size(), static_cast<std::size_t>(std::max(1, most))));
  for (std::size_t i = 0; i < gang.size(); ++i) {
    const std::string id = gang[i].second->ID;
    actions::act(ActVerb::Attack, "", "", recordOf(id));
    if (i == 0)
      sayTo(dialogue::kUrgent, "intel-ambush", id, "player",
            "(You and your crew are jumping " + npcs::playerName() + " right now. One short line.)", 1);
  }
  inDirNote(fmt::format("ambush by {}", gang.size()));
  return true;
}

bool inGossip(const Snapshot& world) {
  std::vector<events::Event> recent = events::recentEvents("", 20);
  // A stable sort, so events of equal importance keep the order in which the bus returned them.
  std::stable_sort(recent.begin(), recent.end(),
                   [](const events::Event& a, const events::Event& b) { return a.Importance > b.Importance; });
  const Player& player = world.PlayerState;
  // Half as far again as the usual radius: 24 when nearbyRadius gives its fallback of 16.
  const double reach = 1.5 * nearbyRadius();
  const SystemTime now = clock().now();
  for (const events::Event& e : recent) {
    if (e.Importance <= 2 || now - e.Time.at() > 30min || inUsed(e.Text)) continue;
    const std::vector<std::string>& witnesses = *e.Witnesses;
    for (const std::string& w : witnesses) {
      const Ped* witness = world.ped(w);
      if (!witness || witness->Dead || witness->Prot || toPlayer(*witness, player) > reach) continue;
      const Ped* listener = nullptr;
      for (const Ped& p : world.Peds) {
        if (p.ID == w || p.Dead || !p.Human || p.Prot || apart(p, *witness) > 4) continue;
        // Someone who saw the event too has nothing to learn from it, so the listener must not be
        // among the witnesses.
        if (std::find(witnesses.begin(), witnesses.end(), p.ID) != witnesses.end()) continue;
        listener = &p;
        break;
      }
      if (!listener) continue;
      // Marked by its text, and not until a witness and a listener are found, so an event nobody
      // could pass on stays open for a later pass. Two events with the same text share one mark.
      inMarkUsed(e.Text);
      const std::string witnessName = npcs::npcName(w), listenerName = npcs::npcName(listener->ID);
      // Written here directly, so the listener knows of the event whatever becomes of the speech
      // turn below.
      npcs::addMemory(listener->ID, witnessName + " told you: " + e.Text);
      inDirNote(witnessName + " gossips to " + listenerName);
      sayTo(dialogue::kDirected, "intel-gossip", w, listener->ID,
            "(You saw something earlier and you're telling " + listenerName + " about it: " + e.Text + ")", 2);
      return true;
    }
  }
  return false;
}

bool inArgument(const Snapshot& world, bool fights) {
  const std::vector<Ped> pool = storyPeds(world, nearbyRadius());
  for (std::size_t i = 0; i < pool.size(); ++i) {
    // Starting at i + 1 looks at each pair once and never pairs a person with themselves.
    for (std::size_t j = i + 1; j < pool.size(); ++j) {
      const Ped& a = pool[i];
      const Ped& b = pool[j];
      if (a.Veh || b.Veh || apart(a, b) > 7 || persona::isolatedFromPed(b, a)) continue;
      std::string topic = "an argument: " + draw(kTopics) + ". It gets heated (shouting is fine).";
      // The draw comes last, so it is made just for pairs who barely know each other with fights
      // switched on; one in three of those ends in blows.
      const bool fight = fights && persona::familiarity(a.ID, b.ID) < 0.5 && randomBelow(3) == 0;
      if (fight) topic += " By the last line one of them is ready to swing.";
      // The records are made before the names are read, so that the log, the event and the topic
      // below name the same two people.
      npcs::getNPC(a.ID);
      npcs::getNPC(b.ID);
      const std::string nameA = npcs::npcName(a.ID), nameB = npcs::npcName(b.ID);
      inDirNote(nameA + " and " + nameB + " argue");
      emitStory("argument", a.ID, b.ID, nameA + " and " + nameB + " are arguing", 2);
      dialogue::triggerGameMasterTopic(topic, a.ID, b.ID);
      if (fight) {
        (void)afterDelay("inScuffle", 25s, [ida = a.ID, idb = b.ID, nameA, nameB] {
          // The scene has had 25 seconds to play, so the pair is looked up again by id in a fresh
          // snapshot. The fight is dropped if either is gone or dead or they are more than 10
          // apart, a looser bound than the 7 that began the argument.
          const SnapshotPtr now = currentWorld();
          if (!now) return;
          const Ped* pa = now->ped(ida);
          const Ped* pb = now->ped(idb);
          if (!pa || !pb || pa->Dead || pb->Dead || apart(*pa, *pb) > 10) return;
          actions::act(ActVerb::Brawl, idb, "", recordOf(ida));
          emitStory("scuffle", ida, idb, nameA + " and " + nameB + " started a fist fight", 3);
          inDirNote(nameA + " swings at " + nameB);
        });
      }
      return true;
    }
  }
  return false;
}

bool inPhoneCall(const Snapshot& world) {
  for (const Ped& p : storyPeds(world, 15)) {
    // Someone in a vehicle takes part only when it is known to be open; an unset value counts as
    // closed.
    if (p.Veh && !(p.Open && *p.Open)) continue;
    npcs::getNPC(p.ID);
    const std::string caller = draw(kCallers);
    // The key names the person and not the caller, so a different caller doesn't let the same
    // phone ring again while the mark lasts.
    const std::string key = p.ID + "|call";
    if (inUsed(key)) continue;
    inMarkUsed(key);
    const std::string trigger = fmt::format(
        "(Your phone just rang: it's {}. You answer. Say your side of the call: what it's about follows from your life.)",
        caller);
    inDirNote(npcs::npcName(p.ID) + " takes a call from " + caller);
    dialogue::requestSpeak(
        dialogue::kReaction, "intel-phone", trigger, 1,
        [id = p.ID, trigger](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
          dialogue::npcRespondT(id, "phone", trigger, 1, turn);
          // Half of the calls get a second line, four seconds after the first answer has returned.
          if (randomBelow(2) != 0) return;
          // The other side answers back: the second line belongs to the call the turn already gave the
          // person, so it is said at once, outside the turn queue.
          (void)afterDelay("inPhoneCallMore", 4s, [id] {
            dialogue::npcRespond(
                id, "phone",
                "(Still on the same call. The other person said something back; answer it, then maybe wrap it up.)", 1);
          });
        });
    return true;
  }
  return false;
}

bool inNPCVisit(const Snapshot& world) {
  const Player& player = world.PlayerState;
  // Read once, and only when some host has a record: most passes find none.
  std::optional<std::vector<npcs::NPC>> personasRead;
  std::optional<std::vector<memory::Relation>> relationsRead;
  for (const Ped& host : storyPeds(world, nearbyRadius() + 20)) {
    const std::string hostKey = npcs::npcKeyFor(host.ID);
    if (hostKey.empty()) continue;
    const std::string me = memory::relKey(hostKey);
    // Relations are read at the first host who has a record and then reused for the later hosts;
    // the characters are read later still, once a host proves to have a relation that counts.
    if (!relationsRead) relationsRead = memory::allRelations();
    const std::vector<memory::Relation>& relations = *relationsRead;
    std::vector<const memory::Relation*> mine;
    for (const auto& r : relations)
      if ((r.A == me || r.B == me) && r.Familiarity >= 1) mine.push_back(&r);
    if (mine.empty()) continue;
    const npcs::NPC hostRecord = npcs::npcSnapshot(host.ID);
    if (!personasRead) personasRead = personaRecords();
    const std::vector<npcs::NPC>& personas = *personasRead;
    // The best known come first, so a less familiar visitor gets a turn only when those before are
    // ruled out.
    std::stable_sort(mine.begin(), mine.end(), [](auto* a, auto* b) { return a->Familiarity > b->Familiarity; });
    for (const memory::Relation* r : mine) {
      // A relation names its two sides in either order, so the visitor is whichever side isn't the
      // host. The player and people without a persistent record can't be visitors.
      const std::string with = r->A == me ? r->B : r->A;
      if (with == "player") continue;
      auto found = std::find_if(personas.begin(), personas.end(), [&](const npcs::NPC& n) { return n.Key == with; });
      if (found == personas.end()) continue;
      const npcs::NPC& visitor = *found;
      if (const Ped* there = visitor.ID.empty() ? nullptr : world.ped(visitor.ID); there && apart(*there, host) < 30)
        continue;
      const std::string pair = "visit|" + visitor.Key + "|" + hostRecord.Key;
      if (inUsed(pair)) continue;
      // Marked before the checks and the spawning that follow, so a pair that fails there isn't
      // tried again on each pass.
      inMarkUsed(pair);
      // A model key that is empty or made of zeros gives no model to spawn from, so that visitor
      // is skipped.
      if (visitor.Deceased || visitor.ModelKey.find_first_not_of('0') == std::string::npos) continue;
      if (npcs::inWorld(world, visitor)) continue;
      std::string entity;
      // Outdoors the visitor drives in. While the player is in an interior the visitor is placed
      // on foot at the host's height, on the far side of the host.
      const bool byCar = player.Interior == 0;
      if (!byCar) {
        const Point2 at = visitSpawnPoint(player.X, player.Y, host.X, host.Y);
        auto spawned = npcs::spawnPersonAt(at.X, at.Y, host.Z, 0, visitor);
        if (!spawned) continue;
        entity = *spawned;
      } else {
        auto spawned = vehicles::spawnInCarMin(world, false, 100, visitor);
        if (!spawned) continue;
        entity = spawned->ped;
      }
      // Ties the record to the new entity before anything else refers to it by that id. Clearing
      // Despawned below matters to aroundAlready, which would otherwise still take the visitor for
      // absent.
      npcs::linkEntity(visitor.Key, entity);
      npcs::keepAlive(entity);
      npcs::withNPC(visitor.Key, [](npcs::NPC& n) { n.Despawned = false; });
      companions::notePlacedNear(entity);
      inDirNote(visitor.Name + " comes by to see " + hostRecord.Name);
      std::string topic = visitor.Name + " came by to see " + hostRecord.Name +
                          "; they talk about something from their own lives (not about anyone around them)";
      (void)startJob("inVisitApproach", [=](std::stop_token stop) {
        // The job outlives this call, so the lambda holds copies of the visitor, the host and the
        // texts, not references into the local lists. The host's position is the one from the
        // pass's snapshot.
        visitApproach(stop, visitor.Key, entity, host.ID, hostRecord.Name, topic, byCar, host.X, host.Y, host.Z);
      });
      return true;
    }
  }
  return false;
}

bool inErrand(const Snapshot& world) {
  for (const Ped& p : storyPeds(world, nearbyRadius())) {
    if (p.Veh || p.Scen) continue;
    const std::vector<senses::LocalThing> things = senses::localThingsFor(world, p);
    std::vector<const senses::LocalThing*> shops;
    for (const auto& t : things)
      if (t.Kind == "shop" && t.D > 4 && t.D < 40) shops.push_back(&t);
    if (shops.empty()) continue;
    const npcs::NPC person = recordMade(p.ID);
    const senses::LocalThing shop = *shops[randomBelow(shops.size())];
    // The things are offered before one is started by its id; inJoinIn keeps the same order.
    senses::offerLocalThings(person, things);
    const std::string purchase = draw(kPurchases);
    // An empty answer means that the interaction didn't start, so the search moves on to the next
    // person. The snapshot is copied because the call wants a shared pointer and this story has
    // just a reference.
    if (senses::localInteraction(std::make_shared<const Snapshot>(world), shop.ID, purchase, person).empty()) continue;
    // Cuts the label at the first bracket: \"Corner Shop (12 m)\" becomes \"Corner Shop\". Without
    // a bracket find returns npos, and substr then keeps the whole label.
    const std::string shopName = shop.Label.substr(0, shop.Label.find(" ("));
    inDirNote(person.Name + " goes to " + shopName + " for " + purchase);
    const std::string text =
        fmt::format("(You're heading into {} to grab {}. Mutter something about it to yourself.)", shopName, purchase);
    sayTo(dialogue::kContinuation, "", p.ID, "self", text, 1);
    return true;
  }
  return false;
}

bool inJoinIn(const Snapshot& world) {
  for (const Ped& p : storyPeds(world, nearbyRadius())) {
    if (p.Veh || p.Scen || p.MV == "run" || p.MV == "sprint") continue;
    std::vector<senses::LocalThing> choices;
    for (auto& t : senses::localThingsFor(world, p))
      if (t.Kind == "do" && t.D < 15) choices.push_back(std::move(t));
    if (choices.empty()) continue;
    const npcs::NPC person = recordMade(p.ID);
    const senses::LocalThing thing = choices[randomBelow(choices.size())];
    // Just the chosen thing is offered, while inErrand offers the full list. The answer of the
    // interaction isn't looked at, so the story counts as told either way.
    senses::offerLocalThings(person, {thing});
    (void)senses::localInteraction(std::make_shared<const Snapshot>(world), thing.ID, "", person);
    inDirNote(person.Name + ": " + thing.Label);
    return true;
  }
  return false;
}

bool inCarjack(const Snapshot& world) {
  if (world.PlayerState.Wanted != 0) return false;
  for (const Ped& p : storyPeds(world, nearbyRadius())) {
    if (p.Veh) continue;
    const npcs::NPC person = recordMade(p.ID);
    // Either sign is enough: a model name that begins with g_, or a group name with gang in it,
    // both compared in lower case.
    const bool gang =
        lowerAscii(person.ModelName).starts_with("g_") || lowerAscii(person.Group).find("gang") != std::string::npos;
    if (!gang) continue;
    // Parked and empty, or driven by an ordinary person: the nearer of the two.
    auto car = persona::nearestCar(world, false, 30, p);
    // Compared on the ground plane, without height. A parked car 12 away loses to a driven one at
    // 9, but at equal distance the parked one stays chosen.
    if (auto driven = persona::nearestCar(world, true, 30, p);
        driven && (!car || std::hypot(driven->X - p.X, driven->Y - p.Y) < std::hypot(car->X - p.X, car->Y - p.Y)))
      car = driven;
    if (!car) continue;
    actions::act(ActVerb::JackCar, car->ID, "", person);
    // For a parked car the driver id is empty, so the event has no target and the shout below is
    // left out.
    emitStory("carjack", p.ID, car->Drv, person.Name + " is carjacking someone", 3);
    inDirNote(person.Name + " carjacks a car");
    if (!car->Drv.empty())
      sayTo(dialogue::kUrgent, "intel-carjack", p.ID, car->Drv,
            "(You're jacking this car right now. Shout at the driver to get out.)", 1);
    return true;
  }
  return false;
}

}  // namespace corvane::plugins
