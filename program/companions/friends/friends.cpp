// Fetching a friend, bringing one along, and the watch until a friend on the way arrives.
#include "program/actions/vehicles_port.h"
#include "program/companions/friends/friends.h"

#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "program/actions/act.h"
#include "program/actions/action_registry.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/companions/packages.h"
#include "program/companions/restoring/restoring.h"
#include "program/companions/vehicles_port.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/link/commands.h"
#include "program/memory/memory_store.h"
#include "program/memory/relations.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/npcs/phonenumbers.h"
#include "program/npcs/recall_person.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

// When each key last had a friend brought. The three functions that use the table copy nothing out
// of it and call nothing of the companions while holding the mutex.
struct Times {
  std::mutex mutex;  // guards last
  std::unordered_map<std::string, SteadyTime> last;
};
Times& times() { return part<Times>(); }

// False tells the waiting loops to give up. The program's own token is checked as well, because
// the default stop token can never be triggered and wouldn't notice a shutdown.
bool nap(Duration d, std::stop_token stop = {}) {
  return clock().sleepFor(d, stop) && !Program::current().stopToken().stop_requested();
}

// Straight-line distance with height included, so someone on a floor 10 m above isn't near.
double dist3(const Ped& a, double x, double y, double z) { return std::hypot(a.X - x, a.Y - y, a.Z - z); }
double dist3(const Ped& a, const Ped& b) { return dist3(a, b.X, b.Y, b.Z); }

std::string lowered(std::string_view s) { return lowerAscii(s); }

// With no space in the text, find_first_of gives npos and substr returns the whole of it; empty
// text gives an empty word.
std::string firstWord(std::string_view s) {
  s = trimSpace(s);
  const auto end = s.find_first_of(" \t\r\n");
  return std::string(s.substr(0, end));
}

// A record's first name, lower-cased: First, else the first word of Name.
std::string firstNameOf(const npcs::NPC& npc) { return lowered(npc.First.empty() ? firstWord(npc.Name) : npc.First); }

// The lambda captures copies, so the speaker, target and text stay valid when the turn runs after
// the caller has returned.
void sayTo(const std::string& speaker, const std::string& target, const std::string& key, const std::string& text,
           int depth) {
  dialogue::requestSpeak(1, key, text, 0, [=](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
    dialogue::npcRespondT(speaker, target, text, depth, turn);
  });
}

// Walks the host to the friend, has the host speak the invitation, then leads both back. Each of
// the 60 checks takes a second, including those without a snapshot; when they run out, the
// sequence carries on from wherever the two stand. It sleeps throughout, so it has to run as a
// job.
void simpleFetch(const std::string& friendId, const npcs::NPC& host, std::stop_token stop) {
  sendCmd(cmd::act(ActVerb::Approach, host.ID, friendId, ""));
  for (int check = 0; check < 60; ++check) {
    if (!nap(1s, stop)) return;
    auto world = currentWorld();
    if (!world) continue;
    const Ped* f = world->ped(friendId);
    const Ped* h = world->ped(host.ID);
    // Ends the fetch without a message if either person has left the snapshot or the host is in a
    // fight.
    if (!f || !h || h->Combat) return;
    if (dist3(*f, *h) < 3) break;
  }
  const std::string friendName = npcs::npcName(friendId);
  sayTo(host.ID, friendId, "fetch",
        fmt::format("(You walked over to {}. {} wants to meet them: ask them to come over with you, short.)",
                    friendName, npcs::playerName()),
        2);
  // Leaves the invitation five seconds before the approach and tail commands replace what the two
  // are doing.
  if (!nap(5s, stop)) return;
  sendCmd(cmd::act(ActVerb::Approach, host.ID, kZeroId, ""));
  sendCmd(cmd::act(ActVerb::Tail, friendId, host.ID, ""));
  npcs::addMemory(friendId, host.Name + " brought you over to meet " + npcs::playerName());
  // Called directly, not started as a job, so the watch for the arrival runs on this job's time
  // and obeys its stop token.
  friendArrives(friendId, host.ID, stop);
}

// Looks every 2 s for up to ten minutes. The friend must be on foot and within 10 m of the host
// before following begins; a dead friend ends the watch, while a missing friend or host just means
// another round.
void followWhenHere(const std::string& friendKey, const std::string& hostId, std::stop_token stop) {
  const SteadyTime until = clock().steadyNow() + 600s;
  while (clock().steadyNow() < until) {
    if (!nap(2s, stop)) return;
    auto world = currentWorld();
    if (!world) continue;
    // The record is read afresh each round because the entity id may be set only after the visit
    // has begun.
    const npcs::NPC fresh = npcs::npcSnapshot(friendKey);
    const Ped* f = fresh.ID.empty() ? nullptr : world->ped(fresh.ID);
    const Ped* h = world->ped(hostId);
    if (f && f->Dead) return;
    if (f && h && !f->Veh && dist3(*f, *h) < 10) {
      friendFollowsHost(fresh.ID, hostId);
      return;
    }
  }
}

// A person without a visit counts as closed, as do the states "arrived" and "failed"; any other
// state means still on the way.
bool visitOpen(const std::string& key) {
  auto v = portOf<VehiclesPort>()->visitOf(key);
  return v && v->State != "arrived" && v->State != "failed";
}

// The spawn point of a friend: 25-30 m behind the player, or beside a host who is far from the player.
Position friendPoint(const Snapshot& world, const Ped& host) {
  const Player& pl = world.PlayerState;
  // The offset is 2 m on the ground (1.6 and 1.2 give a hypotenuse of 2), so a host at X 100, Y 50
  // gets the friend at X 101.6, Y 51.2. A host exactly 40 m from the player still gets the spot
  // behind the player.
  if (dist3(host, pl.X, pl.Y, pl.Z) > 40) return Position{host.X + 1.6, host.Y + 1.2, host.Z};
  return portOf<VehiclesPort>()->spawnBehind(world, 25 + 5 * randomUnit());
}

}  // namespace

// A key stays cooling for 300 s after noteBringFriend: at 299 s this is true, at 300 s false. An
// unknown key isn't cooling. Asking doesn't start or extend the time, so the caller has to note
// the bringing itself.
bool bringFriendCooling(std::string_view key) {
  auto& t = times();
  std::lock_guard lock(t.mutex);
  auto it = t.last.find(std::string(key));
  return it != t.last.end() && clock().steadyNow() - it->second < 300s;
}

void noteBringFriend(std::string_view key) {
  auto& t = times();
  std::lock_guard lock(t.mutex);
  // A second note for the same key overwrites the first, so the 300 s start again.
  t.last[std::string(key)] = clock().steadyNow();
}

void clearFriendTimes() {
  auto& t = times();
  std::lock_guard lock(t.mutex);
  t.last.clear();
}

void phoneCallEmote(const npcs::NPC& host) {
  auto world = currentWorld();
  // The ped pointer points into the snapshot, which the local world keeps alive until the end of
  // the function.
  const Ped* p = world && !host.ID.empty() ? world->ped(host.ID) : nullptr;
  if (!p || p->Veh || p->Combat || p->Dead) return;
  // The argument is two numbers joined by a colon, "2844230641:8000"; the second is the length of
  // the pose in milliseconds.
  actions::act(ActVerb::Scenario, "", fmt::format("{}:{}", 2844230641u, 8000), host);
}

std::vector<std::string> relationKeys(const npcs::NPC& npc) {
  std::vector<std::string> out;
  // The entity id is preferred for the lookup and the store key serves when the person has none.
  // Relations whose "with" is absent, not a string or empty are passed over, and the others keep
  // their order.
  for (const templates::Map& r : memory::relationsOf(npc.ID.empty() ? npc.Key : npc.ID, 1.0)) {
    auto it = r.find("with");
    if (it == r.end() || it->second.kind() != templates::Value::Kind::String) continue;
    const std::string& key = it->second.asString();
    if (!key.empty() && key != "player") out.push_back(key);
  }
  return out;
}

// Tries in turn someone nearby, one of the host's contacts, and a newly made friend. A name is
// matched by its first word only, in lower case, so "Anna Lee" finds any Anna. An empty name goes
// straight to the new friend.
std::string fetchNamedFriend(const Snapshot& world, const std::string& nameIn, const std::string& who,
                             const npcs::NPC& host) {
  std::string name(trimSpace(nameIn));
  const std::string wanted = lowered(firstWord(name));
  const Player& pl = world.PlayerState;
  if (!name.empty()) {
    for (const Ped& p : world.Peds) {
      if (p.ID == host.ID || p.Dead) continue;
      const npcs::NPC rec = npcs::npcSnapshot(p.ID);
      if (rec.Key.empty() || firstNameOf(rec) != wanted) continue;
      // Someone who already keeps company, or stands within 15 m of the player, needs no fetching.
      // Clearing the name skips both searches below, so that the new friend isn't given the name
      // of a person already here.
      if (p.Follower || p.Guard || rec.Following || rec.Guard || dist3(p, pl.X, pl.Y, pl.Z) < 15) {
        publish("action", host.Name, "BringFriend: " + rec.Name + " is already here: a new friend comes instead");
        name.clear();
        break;
      }
    }
  }
  if (!name.empty()) {
    const Ped* nearest = nullptr;
    double best = 0;
    for (const Ped& p : world.Peds) {
      if (p.ID == host.ID || p.Dead || !p.Human || p.Prot) continue;
      const double d = dist3(p, pl.X, pl.Y, pl.Z);
      // Keeps the closest match under 70 m. The distance is tested first, which spares a store
      // lookup for people who couldn't win anyway; on a tie the earlier one stays.
      if (d >= 70 || (nearest && d >= best)) continue;
      const npcs::NPC rec = npcs::npcSnapshot(p.ID);
      if (rec.Key.empty() || firstNameOf(rec) != wanted) continue;
      nearest = &p, best = d;
    }
    if (nearest) {
      const std::string display = npcs::npcName(nearest->ID);
      // The registered action gets the first try when it exists, can run and is enabled. An empty
      // answer from it falls through to the plain fetch below.
      if (auto action = actions::actionByName("FetchPerson");
          action && action->run && actions::actionEnabled("FetchPerson")) {
        // run takes a shared snapshot, but only a reference is at hand here, hence the copy.
        auto shared = std::make_shared<const Snapshot>(world);
        std::string done = action->run(shared, host, actions::Params{{"target", display}});
        if (!done.empty()) return done;
      }
      // The job gets its own copies of the id and the host's record, since the snapshot and the
      // caller's record may be gone before it ends. If it can't start, the reason is returned and
      // no other friend is tried.
      if (auto going =
              startJob("simpleFetch", [id = nearest->ID, host](std::stop_token stop) { simpleFetch(id, host, stop); });
          !going) {
        publish("action", host.Name,
                "BringFriend: " + host.Name + " can't go and get " + display + " now: " + going.error().message);
        return host.Name + " can't go and get " + display + " now: " + going.error().message;
      }
      return host.Name + " goes to get " + display;
    }
    // The host's numbers come before the relations, so a match among the numbers wins.
    std::vector<std::string> contacts = host.Numbers;
    for (std::string& key : relationKeys(host)) contacts.push_back(std::move(key));
    for (const std::string& key : contacts) {
      auto rec = npcs::personaOrNPC(key);
      if (!rec || rec->CVID.empty() || firstNameOf(*rec) != wanted) continue;
      auto started = portOf<VehiclesPort>()->startVisitFull(
          host.ID, false, host.Name + " asked you to come over and meet " + npcs::playerName(), "", "", *rec, false);
      // A visit that can't be started isn't an error here; the next contact with the same first
      // name gets a chance.
      if (!started) continue;
      const std::string friendKey = rec->Key.empty() ? key : rec->Key;
      const npcs::NPC fresh = npcs::npcSnapshot(friendKey);
      // Before the friend has an entity, the store key stands in for the id; friendArrives swaps
      // in the real id once the record has one.
      const std::string id = fresh.ID.empty() ? friendKey : fresh.ID;
      // The visit is on its way; these two watch for its arrival (a refusal is logged by the home of jobs).
      (void)startJob("friendArrives",
                     [id, hostId = host.ID](std::stop_token stop) { friendArrives(id, hostId, stop); });
      (void)startJob("followWhenHere",
                     [friendKey, hostId = host.ID](std::stop_token stop) { followWhenHere(friendKey, hostId, stop); });
      return rec->Name + " is on the way (" + *started + ")";
    }
  }
  // Reached with an empty name too, when none was given or the named person is already here.
  auto made = bringFriendAtMode(host.ID, who, name, std::nullopt, true, host);
  if (!made) {
    publish("action", host.Name, "BringFriend: " + made.error().message);
    return "";
  }
  return host.Name + "'s friend " + npcs::npcName(*made) + " is coming over";
}

// "Maria Lopez" passes; "tall guy" fails on its small letters, "Al B" on the one-character word
// and "Old Joe Smith" on its third word. An accented first letter fails as well, because only A-Z
// counts.
bool looksLikeName(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j;
  }
  if (words.empty() || words.size() > 2) return false;
  for (std::string_view w : words)
    if (w.size() < 2 || w[0] < 'A' || w[0] > 'Z') return false;
  return true;
}

// Has three outcomes: a record when one person fits and is free, an empty optional when nobody or
// more than one fits, and an error when the person is known but can't come. Callers must keep the
// last two apart, as bringAlong makes a new friend only for the empty one.
Result<std::optional<npcs::NPC>> knownFriend(const std::string& textIn, const npcs::NPC& host) {
  std::string_view text = textIn;
  while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  text = trimSpace(text);
  if (text.empty()) return std::optional<npcs::NPC>{};
  const std::string lower = lowered(text);
  std::vector<npcs::NPC> candidates;
  for (npcs::NPC& p : npcs::personasAll()) {
    if (p.Key == host.Key || p.CVID.empty()) continue;
    // A full name, nickname or exact CVID settles the matter, dropping first-name matches
    // collected before it.
    if (text == p.CVID || lower == lowered(p.Name) || (!p.Nickname.empty() && lower == lowered(p.Nickname))) {
      candidates = {std::move(p)};
      break;
    }
    const std::string first = firstNameOf(p);
    // The added space keeps the match to whole words: for Sam, "sam" and "sam from work" fit, but
    // "samuel" doesn't. The search goes on, because a second Sam makes the name ambiguous.
    if (!first.empty() && (lower == first || lower.starts_with(first + " "))) candidates.push_back(std::move(p));
  }
  if (candidates.size() != 1) return std::optional<npcs::NPC>{};
  const npcs::NPC& listed = candidates.front();
  npcs::NPC fresh = npcs::npcSnapshot(listed.Key);
  // The stored record shows the person's present state; the listed one serves when the store has
  // none.
  if (fresh.Key.empty()) fresh = listed;
  if (fresh.Deceased || listed.Deceased) return fail(listed.Name + " is dead");
  if (fresh.Following || fresh.Guard) return fail(listed.Name + " is already your companion");
  if (portOf<actions::VehiclesPort>()->inRide(fresh.Key) || visitOpen(fresh.Key))
    return fail(listed.Name + " is on their way somewhere already");
  // Packages are looked up under both the entity id and the store key, and one found under either
  // makes the person busy.
  for (const std::string& id : {fresh.ID, fresh.Key}) {
    if (id.empty()) continue;
    if (auto names = packageNames(id); !names.empty()) {
      std::string joined;
      for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
      return fail(listed.Name + " is busy (" + joined + ")");
    }
  }
  return std::optional<npcs::NPC>{fresh};
}

void friendFollowsHost(const std::string& friendId, const std::string& hostId) {
  if (friendId.empty() || hostId.empty()) return;
  const npcs::NPC host = npcs::npcSnapshot(hostId);
  if (host.Following || host.Guard) {
    unregisterPackage(friendId, kTalkPackage);
    if (makeCompanion(friendId, "came along with " + host.Name))
      writeSessionLog("visit",
                      npcs::npcName(friendId) + " came along with your companion " + host.Name + ": a companion too");
    return;
  }
  registerPackage(friendId, "Corvane_FriendFollowPackage", 20, 0, false, "follow", hostId, "builtin");
  // Actor and name must be the same as in the registration above, since the removal is given
  // nothing else to find the package by.
  scheduleRemoval(friendId, "Corvane_FriendFollowPackage", 2700s);
  npcs::addMemory(friendId, "You're out with " + host.Name + " and stick with them.");
}

Result<std::string> bringAlong(const std::string& hostId, const std::string& textIn, const std::string& vehicle,
                               const npcs::NPC& hostRecord) {
  const std::string text(trimSpace(textIn));
  if (text.empty()) return fail("nobody to bring");
  auto world = currentWorld();
  if (!world) return fail("the game isn't connected");
  const Ped* host = world->ped(hostId);
  if (!host) return fail(hostRecord.Name + " isn't around");
  std::optional<Position> fixed;
  // Set only when there is a vehicle, about 2.6 m from the host. Below, it also decides whether
  // the follow and the arrival watch start at once.
  if (!vehicle.empty()) fixed = Position{host->X + 2.2, host->Y + 1.4, host->Z};
  auto known = knownFriend(text, hostRecord);
  if (!known) return std::unexpected(known.error());
  std::string friendId;
  if (*known) {
    const npcs::NPC& f = **known;
    // Someone already in the world is reused instead of spawned twice. Their current task is
    // cleared first, and they are moved only when a vehicle fixes the spot.
    if (auto found = npcs::inWorld(*world, f)) {
      friendId = *found;
      sendCmd(cmd::act(ActVerb::Clear, friendId, kZeroId, ""));
      if (fixed) npcs::placePed(friendId, *fixed);
    } else {
      const Position at = fixed ? *fixed : friendPoint(*world, *host);
      auto spawned = npcs::spawnPersonAt(at.X, at.Y, at.Z + 0.5, world->PlayerState.H, f);
      if (!spawned) return fail(fmt::format("{} couldn't be brought: {}", f.Name, spawned.error().message));
      friendId = *spawned;
      // Ties the stored character to the new entity before the steps below use friendId to add
      // memories, numbers and packages.
      npcs::linkEntity(f.Key, friendId);
      npcs::withNPC(f.Key, [](npcs::NPC& r) {
        r.Despawned = false;
        ++r.Respawns;
      });
    }
    npcs::keepAlive(friendId);
    if (!fixed) {
      friendFollowsHost(friendId, hostId);
      (void)startJob("friendArrives",
                     [friendId, hostId](std::stop_token stop) { friendArrives(friendId, hostId, stop); });
    }
    npcs::addMemory(friendId,
                    hostRecord.Name + " asked you to come along to see " + npcs::playerName() + ", and you came.");
    npcs::addMemory(hostId, "You brought " + f.Name + " along.");
    npcs::learnNumbers(friendId, hostId);
    publish("action", hostRecord.Name, fmt::format("{} brought {} along", hostRecord.Name, f.Name));
  } else {
    // The text is always passed as the wish, but as a name only if it looks like one: "Maria"
    // names the new friend, "a tall guy" just describes them.
    auto made = bringFriendAtMode(hostId, text, looksLikeName(text) ? text : "", fixed, false, hostRecord);
    if (!made) return std::unexpected(made.error());
    friendId = *made;
  }
  // The order to get in goes out at 0.7 s and the follow at 1 s, so the follow comes after it. The
  // id is returned before either has happened.
  if (!vehicle.empty()) {
    (void)afterDelay("friendIntoCar", 700ms, [friendId, vehicle] { sendCmd(cmd::intoVeh(friendId, vehicle, 1)); });
    (void)afterDelay("friendFollowsHost", 1s, [friendId, hostId] { friendFollowsHost(friendId, hostId); });
  }
  return friendId;
}

void friendArrives(const std::string& friendIn, const std::string& hostIn, std::stop_token stop) {
  std::string friendId = friendIn, hostId = hostIn;
  // The keys are taken once and stay fixed, while the ids are looked up again each second, so the
  // watch survives a friend or host getting a new entity.
  const std::string friendKey = memory::memKey(friendIn), hostKey = memory::memKey(hostIn);
  SteadyTime hostAway{};  // zero while the host is in the snapshot
  bool arrived = false;
  for (int check = 0; check < 300 && !arrived; ++check) {
    if (!nap(1s, stop)) return;
    auto world = currentWorld();
    if (!world) continue;
    auto refresh = [](const std::string& key, std::string& id) {
      if (key.empty()) return;
      // A record without an entity id leaves the last known id in place.
      if (const npcs::NPC r = npcs::npcSnapshot(key); !r.ID.empty()) id = r.ID;
    };
    refresh(friendKey, friendId);
    refresh(hostKey, hostId);
    const Ped* f = world->ped(friendId);
    const Ped* h = world->ped(hostId);
    if (f && f->Dead) return;
    // A host missing from the snapshot is waited for, but more than 30 s in one stretch ends the
    // watch without greetings.
    if (!h) {
      const SteadyTime now = clock().steadyNow();
      if (hostAway == SteadyTime{}) hostAway = now;
      else if (now - hostAway > 30s) return;
      continue;
    }
    // Absences don't add up: 20 s away, one check present and another 20 s away keeps the watch
    // going.
    hostAway = {};
    const Player& pl = world->PlayerState;
    // Either meeting is enough: under 4 m from the host or under 5 m from the player. A friend not
    // yet in the snapshot leaves this false and the loop goes on.
    arrived = f && (dist3(*f, *h) < 4 || dist3(*f, pl.X, pl.Y, pl.Z) < 5);
  }
  if (!arrived) return;
  applyTalkPackage(friendId, "player");
  const std::string friendName = npcs::npcName(friendId), hostName = npcs::npcName(hostId);
  npcs::addMemory(hostId, friendName + " got here and joined you.");
  npcs::addMemory(friendId, "You got here and joined " + hostName + " and " + npcs::playerName() + ".");
  events::emitEvent({.Type = "friend_arrived",
                     .Data = Json{{"friend", friendName}, {"host", hostName}},
                     .Originator = friendId,
                     .Target = hostId,
                     .Text = friendName + " arrived and joined " + hostName,
                     .Importance = 2});
  // The host speaks first; the friend's own greeting is asked for 4 s later, so that it can follow
  // the introduction.
  sayTo(hostId, friendId, "friend-arrived",
        "(" + friendName +
            ", the friend you asked to come, just walked up and is here now. Greet them and introduce them to " +
            npcs::playerName() + " in one short line. Stop waiting for them: they're here.)",
        1);
  (void)afterDelay("friendSaysHi", 4s, [friendId, hostName] {
    sayTo(friendId, "player", "friend-arrived",
          "(You just got here: " + hostName + " asked you to come meet " + npcs::playerName() + ". Say hi.)", 1);
  });
}

}  // namespace corvane::companions
