/*
 * Carries an agreed plan from its filing to the moment it turns into a real meeting, visit or
 * ride. planLater stores the plan as "scheduled", announces it and has notePlan sum up the
 * conversation in the background; stepPlanned is then called again and again with the plan's id
 * and reminds, expires or starts it. The stored meeting is the shared state: functions read a copy
 * by id and change the original through editMeetings or setMeeting, so a copy goes stale after a
 * change. A plan's due time is game time, while its creation time is real time.
 */
#include "program/phone/planned.h"

#include <chrono>

#include <fmt/format.h>

#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/events/bus.h"
#include "program/link/commands.h"
#include "program/link/ui_port.h"
#include "program/memory/memory_store.h"
#include "program/npcs/npcstore.h"
#include "program/phone/meetings.h"
#include "program/phone/store.h"
#include "program/phone/texting.h"
#include "program/phone/ui_port.h"
#include "program/senses/places.h"
#include "program/vehicles/rides.h"
#include "program/vehicles/visit.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using npcs::GameTime;
using npcs::Meeting;

// The store keeps times as Time, so the game's date is carried in that type with its value
// unchanged. toGame goes back and cuts to whole microseconds. The result must be compared with
// game time only.
Time fromGame(GameTime t) { return Time(std::chrono::time_point_cast<SystemTime::duration>(std::chrono::sys_time(t))); }
GameTime toGame(const Time& t) { return std::chrono::time_point_cast<std::chrono::microseconds>(t.at()); }

// Any kind other than "meet" and "visit" is worded as a ride, here and in the two functions below.
std::string planText(const Meeting& m) {
  std::string player = npcs::playerName();
  if (m.Kind == "meet") return "meeting " + player + " at " + m.Place;
  if (m.Kind == "visit") return "coming over to " + player;
  return "picking " + player + " up";
}
std::string cardText(const Meeting& m) {
  if (m.Kind == "meet") return "Meeting " + m.Place;
  if (m.Kind == "visit") return "Coming over";
  return "Picking you up";
}
std::string reminderText(const Meeting& m) {
  if (m.Kind == "meet") return "You're meeting " + m.Name + " at " + m.Place;
  if (m.Kind == "visit") return m.Name + " is coming over";
  return m.Name + " is picking you up";
}

// A memory of the plan, as the memory area keeps a fact the person was told.
void rememberPlan(std::string_view key, const std::string& text) {
  (void)memory::storeMemory(key, text, 0.5, "", {}, "", {});
}

// Changes the one meeting with that id under the phone lock; nothing when there is none.
template <class Change>
void changeMeeting(std::int64_t id, Change&& change) {
  // Returning true tells editMeetings that something changed, false that nothing did. The search
  // stops at the first match, as ids are handed out once.
  editMeetings([&](std::vector<Meeting>& list, std::int64_t&) {
    for (Meeting& m : list)
      if (m.ID == id) {
        change(m);
        return true;
      }
    return false;
  });
}

}  // namespace

Meeting planLater(std::string_view kind, std::string_view place, std::string_view dest, GameTime at,
                  const npcs::NPC& npc) {
  Meeting m;
  m.Key = npc.Key;
  m.CVID = npc.CVID;
  m.Name = npc.Name;
  m.Place = std::string(place);
  m.Created = timeNow();
  m.State = "scheduled";
  m.Kind = std::string(kind);
  m.At = fromGame(at);
  m.Dest = std::string(dest);
  editMeetings([&](std::vector<Meeting>& list, std::int64_t& nextID) {
    // Cancelling the old plan and adding the new one happen in one edit, so nobody sees the person
    // with two scheduled plans or with none in between. The cancelled one stays in the list.
    for (Meeting& other : list)
      if (other.Key == npc.Key && other.State == "scheduled") other.State = "cancelled";
    // The id is set before the copy goes into the list, so the stored plan and the returned one
    // carry the same number.
    m.ID = nextID++;
    list.push_back(m);
    return true;
  });
  // Started only after the plan is stored, since notePlan looks it up by id. The job waits on a
  // model, so it runs apart from the caller and holds its own copy of the person, whose reference
  // may be gone by then.
  runInBackground("notePlan", [id = m.ID, npc](std::stop_token) { notePlan(id, npc); });
  std::string plan = planText(m), when = npcs::whenText(at);
  rememberPlan(npc.Key, fmt::format("You planned: {} {}", plan, when));
  std::string forThread = plan;
  const std::string player = npcs::playerName();
  // The thread speaks to the player, so the first mention of the name becomes "you": "meeting Sam
  // at the pier" turns into "meeting you at the pier". The memory and the event keep the name.
  if (auto found = forThread.find(player); found != std::string::npos) forThread.replace(found, player.size(), "you");
  phoneNote(npc.Key, fmt::format("Planned: {} {}.", forThread, when));
  portOf<UiPort>()->uiCard(npc.Key, npc.Name, cardText(m) + " " + when + ".");
  events::emitEvent({.Type = "meeting_planned",
                     .Data = Json{{"cv_id", npc.CVID}, {"place", m.Place}, {"at", npcs::clockOf(at)}, {"kind", m.Kind}},
                     .Originator = npc.Key,
                     .Target = "player",
                     .Text = npc.Name + " plans " + plan + " " + when,
                     .Importance = 3});
  return m;
}

// Works without holding the phone lock during the model call and writes the result by id
// afterwards. With no such meeting, an empty thread, no usable model or a failed call it leaves
// the plan as it was, and the callers go on without a summary.
void notePlan(std::int64_t id, const npcs::NPC& npc) {
  auto m = meetingByID(id);
  if (!m) return;
  std::string thread = phoneThreadText(npc.Key, 10);
  if (trimSpace(thread).empty() || !ai::roleUsable("meta")) return;
  ai::Msg message;
  message.Role = "user";
  message.Content = "A text conversation between " + npcs::playerName() + " and " + npc.Name + " (newest last):\n" +
                    thread + "\n\nThey agreed on a plan (" + m->Kind + ", " + npcs::whenText(toGame(m->At)) +
                    "). Reply with JSON only: {\"plan\": \"what the plan is, one short sentence (what they'll do, how "
                    "long)\", \"destination\": \"where they're going, a place name in Leonida / Vice City, or empty\"}";
  auto reply = ai::chatMin("meta", {message}, npc.Name + " (plan)", 300);
  if (!reply) return;
  std::string plan, destination;
  // A model may put words around its JSON, so the text from the first opening to the last closing
  // brace is taken. In Sure: {"plan": "x"} the braces stand at 6 and 18, which gives 18 - 6 + 1 =
  // 13 characters.
  auto open = reply->find('{'), close = reply->rfind('}');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object, so
    // both texts stay empty.
    Json j = Json::parse(reply->substr(open, close - open + 1), nullptr, false);
    if (j.is_object()) {
      if (auto it = j.find("plan"); it != j.end() && it->is_string()) plan = it->get<std::string>();
      if (auto it = j.find("destination"); it != j.end() && it->is_string()) destination = it->get<std::string>();
    }
  }
  std::string dest;
  changeMeeting(id, [&](Meeting& stored) {
    if (!plan.empty()) stored.Plan = truncate(plan, 200);
    // A destination already agreed on wins over the model's reading of the chat. dest then takes
    // the stored value, so the memory below names the place the plan really holds.
    if (stored.Dest.empty() && !destination.empty()) stored.Dest = destination;
    dest = stored.Dest;
  });
  if (!plan.empty())
    rememberPlan(npc.Key, "The plan with " + npcs::playerName() + " " + npcs::whenText(toGame(m->At)) + ": " + plan +
                              (dest.empty() ? "" : " (going to " + dest + ")"));
}

Result<std::string> startPlannedRide(const std::string& reason, const std::string& dest, const std::string& bring,
                                     const npcs::NPC& npc) {
  // Stays empty both for no destination and for one the place finder does not know, so startRide
  // sees the same case either way.
  std::optional<Place> place;
  if (!dest.empty())
    if (auto found = senses::resolvePlace(dest, npc.ID); found.found) place = found.place;
  return vehicles::startRide(npc, "player", place, reason, bring);
}

// Each call reads the plan afresh and runs its checks in a fixed order: expiry, reminder, start.
// For a ride at 21:00 the reminder is due from 20:30, the start from 21:00, and after midnight the
// plan expires instead.
void stepPlanned(std::int64_t id) {
  npcs::GameWhen now = npcs::gameNowT();
  // Without a game clock nothing can be judged, so the plan is left untouched for a later step.
  if (!now.Ok) return;
  auto m = meetingByID(id);
  if (!m || m->State != "scheduled") return;
  auto npc = npcs::personaOrNPC(m->Key);
  if (!npc) return setMeeting(id, "cancelled", "no such NPC");
  GameTime at = toGame(m->At);
  std::string atText = npcs::clockOf(at);
  bool late = now.Time > at + std::chrono::hours(3);
  // This one runs on real time: eight hours after filing, a meeting or ride is dropped even if its
  // game time has not come.
  bool stale = clock().now() - m->Created.at() > std::chrono::hours(8);
  // A visit never expires by time, but one whose person is gone for good can never start.
  bool cannotStart = m->Kind == "visit" && npc->Deceased;
  if ((m->Kind != "visit" && (late || stale)) || cannotStart) {
    setMeeting(id, "expired", cannotStart ? npc->Name + " is dead" : "the time came and went");
    phoneNote(m->Key, fmt::format("The plan for {} didn't happen.", atText));
    return;
  }
  // A plan made less than half an hour ahead is reminded of at the next step. The flag is stored
  // before the note is shown, so later steps do not repeat it.
  if (!m->Reminded && now.Time >= at - std::chrono::minutes(30)) {
    changeMeeting(id, [](Meeting& stored) { stored.Reminded = true; });
    portOf<link::UiPort>()->uiNote("pin", "Reminder", fmt::format("{} at {}.", reminderText(*m), atText));
  }
  if (now.Time < at) return;
  if (m->Kind == "ride") {
    // Leaving "scheduled" comes before the slow work below, so another step of the same plan turns
    // back at the state check instead of starting a second ride. If the start fails, "expired"
    // replaces "met".
    setMeeting(id, "met", "started the ride");
    // Called directly this time, not in the background, because the ride needs the destination
    // now. The plan is read again afterwards, since notePlan changes the store and not this copy.
    if (m->Dest.empty()) notePlan(id, *npc);
    m = meetingByID(id);
    std::string reason = "the plan for " + atText + ": " + (m->Plan.empty() ? "a ride" : m->Plan);
    // A destination the place finder cannot place counts as none: the driver asks where to.
    std::string dest;
    if (!m->Dest.empty())
      if (auto found = senses::resolvePlace(m->Dest, npc->ID); found.found) dest = found.place.Name;
    auto started = startPlannedRide(reason, dest, m->Bring, *npc);
    if (!started) setMeeting(id, "expired", started.error().message);
  } else if (m->Kind == "visit") {
    setMeeting(id, "met", "started the visit");
    std::string reason = "the plan for " + atText + ": " + (m->Plan.empty() ? "coming over" : m->Plan);
    auto started = vehicles::startVisitFull("player", false, reason, m->Bring, "", *npc, false);
    if (!started) setMeeting(id, "expired", started.error().message);
  } else {
    // The plan is closed first and a fresh meeting is then filed for the same place. If that
    // filing fails, the plan stays cancelled and only a system message tells of it.
    setMeeting(id, "cancelled", "now under way");
    auto filed = scheduleMeeting(m->Place, *npc);
    if (!filed) publish("system", npc->Name, "Planned meeting: " + filed.error().message);
  }
}

}  // namespace corvane::phone
