/*
 * Arranges meetings that start at once and moves each one along until it closes. scheduleMeeting
 * files a meeting as "pending"; later passes carry it through "traveling" and "waiting" to "met",
 * "expired" or "cancelled". A pass copies the ids of the open meetings under the phone lock,
 * releases it, then steps them one by one, so slow game requests run without the lock. Since a
 * meeting can change between those moments, each step reads it again by id and writes through
 * changeMeeting. Timers that only the task needs live in the store's runs, beside the meetings.
 */
#include "program/phone/meetings.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "program/actions/act.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/companions/friends/friends.h"
#include "program/companions/meetups/meetblips.h"
#include "program/companions/restoring/restoring.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/npcs/homes.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/phone/encounters.h"
#include "program/phone/planned.h"
#include "program/phone/reply.h"
#include "program/phone/store.h"
#include "program/phone/ui_port.h"
#include "program/senses/places.h"
#include "program/vehicles/travel.h"
#include "program/vehicles/visit.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using npcs::Meeting;

// Measured on the wall clock from the meeting's creation; the other limits, except kTogetherAfter,
// run on the steady clock.
constexpr auto kGiveUp = 2400s;
// How long the player must have been at the place without a break before the person comes by car.
constexpr auto kLate = 75s;
// Until a meeting is older than this, being beside the player does not close it as "together
// already".
constexpr auto kTogetherAfter = 20s;
constexpr auto kRespawnEvery = 10s;
constexpr auto kTravelEvery = 30s;

// Changes the meeting under the phone lock; save: whether the store is written now.
enum class Save { Now, Later };
// Returning false for an unknown id tells changePhone that nothing changed. Save::Later alters the
// meeting in memory without going through changePhone, so the change reaches the disk with the
// next save of the store.
void changeMeeting(std::int64_t id, Save save, const std::function<void(Meeting&)>& change) {
  auto apply = [&](PhoneStore& store) {
    for (Meeting& m : store.data.Meetings)
      if (m.ID == id) {
        change(m);
        return true;
      }
    return false;
  };
  if (save == Save::Now) {
    changePhone(apply);
    return;
  }
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  apply(store);
}

// The meetings task's state of one meeting, read when made and kept when it goes.
class RunState {
 public:
  // Copies the timers out under the lock and releases it, so a step may wait for the game while it
  // uses them. An id without an entry starts with a default run.
  explicit RunState(std::int64_t id) : id_(id) {
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    if (auto it = store.runs.find(id); it != store.runs.end()) run_ = it->second;
  }
  // Writing back here covers every early return of a step. It also stores a run for a meeting the
  // step has just closed; the next pass drops that entry.
  ~RunState() {
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    store.runs[id_] = run_;
  }
  MeetingRun* operator->() { return &run_; }

 private:
  std::int64_t id_;
  MeetingRun run_;
};

// A default SteadyTime stands for "not set", which is how leaving the place clears playerAt.
bool isSet(SteadyTime t) { return t != SteadyTime{}; }

const Ped* pedOf(const Snapshot& world, const std::string& id) {
  if (id.empty()) return nullptr;
  for (const Ped& ped : world.Peds)
    if (ped.ID == id) return &ped;
  return nullptr;
}

// Bytes outside a to z stay as they are, so the parts of a multi-byte character in a name are not
// damaged.
std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// Keeps the newest 50 meetings, dropping the oldest closed ones; an open meeting is never dropped.
void trimMeetings(std::vector<Meeting>& list) {
  while (list.size() > kMeetingsKept) {
    auto closed = std::find_if(list.begin(), list.end(), [](const Meeting& m) { return !npcs::meetingOpen(m.State); });
    if (closed == list.end()) return;
    list.erase(closed);
  }
}

void emitMeeting(std::string type, const std::string& originator, std::string text, int importance, Json data) {
  events::emitEvent({.Type = std::move(type),
                     .Data = std::move(data),
                     .Originator = originator,
                     .Target = "player",
                     .Text = std::move(text),
                     .Importance = importance});
}

}  // namespace

std::optional<Place> placeNamed(std::string_view name, std::string_view actor) {
  senses::FoundPlace found = senses::resolvePlace(name, actor);
  if (!found.found) return std::nullopt;
  return found.place;
}

std::optional<Meeting> pendingMeeting(std::string_view key) {
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  for (const Meeting& m : store.data.Meetings)
    if (m.Key == key && npcs::meetingOpen(m.State)) return m;
  return std::nullopt;
}

std::vector<Meeting> meetings() {
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  // The list is kept in creation order because new meetings are appended, so reading it backwards
  // gives newest first.
  return {store.data.Meetings.rbegin(), store.data.Meetings.rend()};
}

std::vector<Meeting> meetingsInOrder() {
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  return store.data.Meetings;
}

std::optional<Meeting> meetingByID(std::int64_t id) {
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  for (const Meeting& m : store.data.Meetings)
    if (m.ID == id) return m;
  return std::nullopt;
}

void editMeetings(const npcs::MeetingChange& change) {
  changePhone([&](PhoneStore& store) { return change(store.data.Meetings, store.data.NextID); });
}

// An empty note keeps the one already stored: a meeting noted "respawned at the meeting point"
// still has that note after it is set to "met" with "".
void setMeeting(std::int64_t id, std::string_view state, std::string_view note) {
  changeMeeting(id, Save::Now, [&](Meeting& m) {
    m.State = std::string(state);
    if (!note.empty()) m.Note = std::string(note);
  });
}

Result<Meeting> scheduleMeeting(std::string_view placeText, const npcs::NPC& original) {
  const npcs::NPC npc = original;
  std::string asked(trimSpace(placeText));
  if (asked.empty()) asked = "here";
  auto place = placeNamed(asked);
  // A name that matches nothing falls back to the player's position, so the error is left for when
  // "here" cannot be placed either.
  if (!place) place = placeNamed("here");
  if (!place) return fail("no place called " + asked);
  const std::string player = npcs::playerName();

  SnapshotPtr world = currentWorld();
  // Horizontal distance, so a place on another floor still counts as here. Without a snapshot it
  // is false, and the checks against someone already present are skipped.
  const bool here = world && std::hypot(place->X - world->PlayerState.X, place->Y - world->PlayerState.Y) < 60;
  if (here) {
    Nearness near = nearPlayer(npc);
    if (near.present && (near.distance < 30 || near.ped.InPV || near.ped.Follower))
      return fail(npc.Name + " is already with " + player);
  }

  Meeting m;
  m.Key = npc.Key;
  m.CVID = npc.CVID;
  m.Name = npc.Name;
  m.Place = place->Name;
  m.X = place->X;
  m.Y = place->Y;
  m.Z = place->Z;
  m.Created = timeNow();
  m.State = "pending";
  // The cancelling, the new id and the append happen in one change, so no other task sees the old
  // and the new meeting both open. The new one is "pending", which is open, so the trimming cannot
  // drop it. The id is also set on m, which the job below and the caller use.
  changePhone([&](PhoneStore& store) {
    auto& list = store.data.Meetings;
    for (Meeting& other : list)
      if (other.Key == npc.Key && npcs::meetingOpen(other.State)) {
        other.State = "cancelled";
        break;
      }
    m.ID = store.data.NextID++;
    list.push_back(m);
    trimMeetings(list);
    return true;
  });
  encounterHow(npc.Key, "meeting");

  // The card has to match what happens on the map: here comes first, then blips, then the
  // waypoint. With both settings on and a distant place, the card speaks of the map and no
  // waypoint is set further down.
  const bool blips = companions::meetBlipsOn();
  const bool waypoint = C()->MeetingWaypoint;
  std::string card;
  if (here) card = "On the way to meet you here.";
  else if (blips) card = "Meeting you at " + m.Place + ". It's on your map.";
  else if (waypoint) card = "Meeting you at " + m.Place + ". Waypoint set.";
  else card = "Meeting you at " + m.Place + ".";
  portOf<UiPort>()->uiCard(npc.Key, npc.Name, card);

  if (here)
    // Starting a visit brings the person in, waiting for the game's answers: a job.
    (void)startJob("meeting visit", [npc, id = m.ID](std::stop_token) {
      // A visit that cannot start leaves the meeting open with the reason as its note, and the
      // meetings task goes on stepping it.
      auto started = vehicles::startVisitFull("player", false, "meeting here", "", "", npc, false);
      if (started) return;
      changeMeeting(id, Save::Later, [&](Meeting& stored) { stored.Note = started.error().message; });
      publish("system", npc.Name, "Visit: " + started.error().message);
    });
  if (waypoint && !here && !blips)
    runInBackground("meeting waypoint", [x = m.X, y = m.Y, z = m.Z](std::stop_token) {
      if (auto set = npcs::setWaypoint(x, y, z); !set) logf("meeting waypoint: {}", set.error().message);
    });
  emitMeeting("meeting_planned", npc.Key, npc.Name + " agreed to meet " + player + " at " + m.Place, 3,
              Json{{"cv_id", npc.CVID}, {"place", m.Place}});
  npcs::addMemory(npc.Key, fmt::format("You agreed to meet {} at {}", player, m.Place));
  return m;
}

// The order of the checks matters: expiry first, then a car already under way, lateness, being
// together, a missing person, meeting, arrival and last the walk. Most branches return, so a pass
// normally takes one of them.
void stepMeeting(const Snapshot& world, std::int64_t id, std::stop_token stop) {
  auto found = meetingByID(id);
  if (!found || !npcs::meetingOpen(found->State) || found->State == "scheduled") return;
  const Meeting& m = *found;
  auto person = personByKey(m.Key);
  if (!person) return setMeeting(id, "cancelled", "no such NPC");
  const std::string player = npcs::playerName();
  const SteadyTime steady = clock().steadyNow();
  const auto age = clock().now() - m.Created.at();
  if (age > kGiveUp) {
    setMeeting(id, "expired", "nobody showed up");
    phoneNote(m.Key,
              "The meeting at " + m.Place + " didn't happen: " + player + " and " + m.Name + " never met up there.");
    return;
  }
  const Player& me = world.PlayerState;
  // A stored height of 0 is taken as unknown and replaced by the player's height.
  const double pointZ = m.Z == 0 ? me.Z : m.Z;
  const double playerToPoint = std::hypot(me.X - m.X, me.Y - m.Y);
  RunState run(id);
  // playerAt holds the start of the current stay. A player who waits 50 s, steps beyond 45 and
  // returns starts again from zero.
  if (playerToPoint < 45) {
    if (!isSet(run->playerAt)) run->playerAt = steady;
  } else {
    run->playerAt = {};
  }

  // Once the car is under way, the visit alone decides the outcome and no walking or respawn order
  // competes with it. Only the expiry above can still close the meeting from this step.
  if (run->lateCar) {
    auto visit = vehicles::visitOf(m.Key);
    if (visit && visit->State == "arrived") {
      setMeeting(id, "met", "late, came by car");
      npcs::addMemory(m.Key, "You were late to meet " + player + " at " + m.Place + " and drove over.");
    } else if (visit && visit->State == "failed") {
      setMeeting(id, "expired", "couldn't make it");
    }
    return;
  }

  const Ped* ped = pedOf(world, person->ID);
  // Stays 0 when the person is not in the snapshot, so ped has to be tested before this value is
  // used.
  const double pedToPoint = ped ? std::hypot(ped->X - m.X, ped->Y - m.Y) : 0;
  // With the player there for 76 s and the person 41 away, the person drives; at 39 away they keep
  // walking. If the visit does not start, the step goes on as usual, and a later pass tries again
  // while the player stays.
  if (isSet(run->playerAt) && steady - run->playerAt > kLate && (!ped || pedToPoint > 40)) {
    auto started =
        vehicles::startVisitFull("player", false, "late for the meeting at " + m.Place, m.Bring, "car", *person, false);
    if (started) {
      run->lateCar = true;
      setMeeting(id, "traveling", "late: coming by car");
      phoneNote(m.Key, m.Name + " is running late and driving over.");
      return;
    }
  }
  const double pedToPlayer = ped ? std::hypot(ped->X - me.X, ped->Y - me.Y, ped->Z - me.Z) : 0;
  // This closes the meeting wherever the two are, not just at the place. Sharing the player's
  // vehicle or following counts at any distance.
  if (ped && (pedToPlayer < 15 || ped->InPV || ped->Follower) && age > kTogetherAfter) {
    setMeeting(id, "met", "together already");
    return;
  }
  if (ped && !m.Bring.empty() && !m.Brought) {
    // Saved before the job starts, so the pass 2 s later does not bring the same friend again. A
    // failed attempt is not repeated.
    changeMeeting(id, Save::Now, [](Meeting& stored) { stored.Brought = true; });
    runInBackground("meeting bring-along", [host = ped->ID, bring = m.Bring, npc = *person](std::stop_token) {
      auto brought = companions::bringAlong(host, bring, "", npc);
      if (!brought) publish("action", npc.Name, "bring a friend: " + brought.error().message);
    });
  }

  const std::string point = fmt::format("{:.2f},{:.2f},{:.2f}", m.X, m.Y, pointZ);
  if (!ped) {
    // A missing person is brought back while the player is 50 to 130 from the place. Farther away
    // the step waits for the player to come closer; nearer, the lateness rule above can send the
    // car.
    if (playerToPoint < 50 || playerToPoint > 130) return;
    if (isSet(run->lastCmd) && steady - run->lastCmd < kRespawnEvery) return;
    // Set before the request, so a failed or unanswered one also waits 10 s. The walking orders
    // below share this timer.
    run->lastCmd = steady;
    if (!person->ID.empty()) {
      // Absence from the snapshot does not prove the entity is gone. If the game still has it, it
      // is moved to the place, which avoids a second copy of the person.
      auto reply = request([&](std::string_view req) { return cmd::exists(req, person->ID); }, kReplyTimeout, stop);
      if (reply)
        if (auto answer = parseReply<ExistsReply>(*reply); answer && answer->Exists) {
          companions::placePedAt(person->ID, point);
          npcs::keepAlive(person->ID);
          setMeeting(id, "waiting", "moved to the meeting point");
          return;
        }
    }
    const std::string& model = person->ModelKey;
    // Without a usable model no later pass could succeed either, so the meeting ends now. A text
    // made up only of zeros counts as no model.
    if (model.empty() || model.find_first_not_of('0') == std::string::npos) {
      setMeeting(id, "expired", "can't respawn: model not recorded");
      return;
    }
    // The outfit is sent only if it has the full 24 characters and was recorded for this same
    // model; otherwise the field stays empty.
    const std::string outfit =
        person->Outfit.size() == 24 && npcs::sameModel(person->OutfitMK, model) ? person->Outfit.str() : std::string();
    auto reply = request(
        [&](std::string_view req) { return Command{"SPAWN", std::string(req), model, point, "0", outfit}; }, 8s, stop);
    if (!reply) return;  // asked again in 10 s
    auto answer = parseReply<SpawnedReply>(*reply);
    if (!answer || !answer->OK || answer->ID.empty()) {
      std::string why = answer ? answer->Why : answer.error().message;
      changeMeeting(id, Save::Now, [&](Meeting& stored) { stored.Note = "spawn failed: " + why; });
      return;
    }
    npcs::linkEntity(person->Key, answer->ID);
    npcs::keepAlive(answer->ID);
    npcs::withNPC(person->Key, [](npcs::NPC& record) {
      ++record.Respawns;
      record.Despawned = false;
    });
    // Save::Later is enough because setMeeting on the next line saves the store.
    changeMeeting(id, Save::Later, [&](Meeting& stored) { stored.Entity = answer->ID; });
    setMeeting(id, "waiting", "respawned at the meeting point");
    emitMeeting("npc_respawned", answer->ID, m.Name + " is at " + m.Place, 0, Json{{"cv_id", m.CVID}, {"at", m.Place}});
    return;
  }

  // Someone already waiting, or within 60 of the place, meets the player at a distance of 100 or
  // less. A person 55 from the place and 90 from the player has met them; at 70 from the place and
  // still walking, not yet.
  if ((m.State == "waiting" || pedToPoint < 60) && pedToPlayer <= 100) {
    portOf<UiPort>()->banner(m.Key, upperAscii(m.Name) + " IS HERE", 4);
    emitMeeting("meeting_started", m.Key, m.Name + " met " + player + " at " + m.Place, 3,
                Json{{"cv_id", m.CVID}, {"place", m.Place}});
    npcs::addMemory(m.Key, "You met " + player + " at " + m.Place + " as agreed");
    setMeeting(id, "met", "");
    companions::makeCompanion(person->ID, "met up");
    runInBackground("meeting group",
                    [key = m.Key, place = m.Place](std::stop_token) { companions::companionMeetGroup(key, place); });
    return;
  }
  // The stand order goes out once, on the change to "waiting"; later passes leave the person alone
  // until the player comes near.
  if (m.State == "waiting" || pedToPoint < 10) {
    if (m.State != "waiting") {
      setMeeting(id, "waiting", "");
      actions::act(ActVerb::Stand, "", "", *person);
    }
    return;
  }
  // The walk is ordered again every 30 s, while the state is written just on the first change to
  // "traveling", which spares a save for each order.
  if (isSet(run->lastCmd) && steady - run->lastCmd <= kTravelEvery) return;
  run->lastCmd = steady;
  vehicles::travel(false, m.X, m.Y, pointZ, *person);
  if (m.State != "traveling") setMeeting(id, "traveling", "");
}

void runMeetingsOnce(std::stop_token stop) {
  if (gameState() != kPlaying) return;
  SnapshotPtr world = currentWorld();
  if (!world) return;
  std::vector<std::pair<std::int64_t, bool>> open;  // id, scheduled
  {
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    for (const Meeting& m : store.data.Meetings)
      if (npcs::meetingOpen(m.State)) open.emplace_back(m.ID, m.State == "scheduled");
    // Drops the timers of meetings that have closed or left the list, so runs does not grow with
    // every meeting.
    std::erase_if(store.runs, [&](const auto& entry) {
      return std::none_of(open.begin(), open.end(), [&](const auto& o) { return o.first == entry.first; });
    });
  }
  // The lock is released by now, as it must be: the steps take it themselves.
  for (const auto& [id, scheduled] : open) {
    if (stop.stop_requested()) return;
    if (scheduled) stepPlanned(id);
    else stepMeeting(*world, id, stop);
  }
}

void runMeetings(std::stop_token stop) {
  while (clock().sleepFor(2s, stop)) runMeetingsOnce(stop);
}

}  // namespace corvane::phone
