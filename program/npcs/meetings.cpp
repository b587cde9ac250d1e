#include "program/npcs/meetings.h"

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/base/damaged.h"
#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/chains/chains.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npchooks.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/resolve.h"

namespace corvane::npcs {
namespace {

using namespace std::chrono_literals;

// The meetings of the phone store and its running id. The mutex is the phone lock for them: short
// updates only, never across a model call.
struct MeetingStore {
  std::mutex mutex;  // guards list and nextID
  std::vector<Meeting> list;
  std::int64_t nextID = 1;
};
MeetingStore& store() { return part<MeetingStore>(); }

std::filesystem::path phoneFile() { return chainDir() / "phone.json"; }

// Writes the meetings and the running id into phone.json, keeping whatever else the file holds. The
// phone lock is held.
void saveLocked(const MeetingStore& s) {
  Json file = Json::object();
  if (auto text = platform::readWholeFile(phoneFile())) {
    Json old = Json::parse(*text, nullptr, false);
    if (old.is_object()) file = std::move(old);
  }
  Json list = Json::array();
  for (const Meeting& m : s.list) list.push_back(toJson(m));
  file["meetings"] = std::move(list);
  file["next_id"] = s.nextID;
  (void)platform::writeFileAtomic(phoneFile(), file.dump(2));
}

Time fromGame(GameTime t) { return Time(std::chrono::time_point_cast<SystemTime::duration>(std::chrono::sys_time(t))); }
GameTime toGame(const Time& t) { return std::chrono::time_point_cast<std::chrono::microseconds>(t.at()); }

std::string planText(const Meeting& m) {
  std::string player = playerName();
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

}  // namespace

MeetingPoints& meetingPoints() { return part<MeetingPoints>(); }

std::vector<Meeting> meetings() {
  std::lock_guard lock(store().mutex);
  return store().list;
}

std::optional<Meeting> meetingByID(std::int64_t id) {
  std::lock_guard lock(store().mutex);
  for (const Meeting& m : store().list)
    if (m.ID == id) return m;
  return std::nullopt;
}

void setMeeting(std::int64_t id, std::string_view state, std::string_view note) {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  for (Meeting& m : s.list) {
    if (m.ID != id) continue;
    m.State = std::string(state);
    if (!note.empty()) m.Note = std::string(note);
  }
  saveLocked(s);
}

void rekeyMeetings(std::string_view old, std::string_view now) {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  bool changed = false;
  for (Meeting& m : s.list)
    if (m.Key == old) m.Key = std::string(now), changed = true;
  if (changed) saveLocked(s);
}

void loadMeetings() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  s.list.clear();
  s.nextID = 1;
  removeStaleTemporary(phoneFile());
  auto text = platform::readWholeFile(phoneFile());
  if (!text) return;
  Json file = Json::parse(*text, nullptr, false);
  if (!file.is_object()) return;
  if (auto it = file.find("meetings"); it != file.end() && it->is_array())
    for (const Json& j : *it) {
      Meeting m;
      if (decodeInto(j, m)) s.list.push_back(std::move(m));
    }
  if (auto it = file.find("next_id"); it != file.end() && it->is_number_integer()) s.nextID = it->get<std::int64_t>();
}

Meeting planLater(std::string_view kind, std::string_view place, std::string_view dest, GameTime at, const NPC& npc) {
  Meeting m;
  {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    for (Meeting& other : s.list)
      if (other.Key == npc.Key && other.State == "scheduled") other.State = "cancelled";
    m.ID = s.nextID++;
    m.Key = npc.Key;
    m.CVID = npc.CVID;
    m.Name = npc.Name;
    m.Place = std::string(place);
    m.Created = timeNow();
    m.State = "scheduled";
    m.Kind = std::string(kind);
    m.At = fromGame(at);
    m.Dest = std::string(dest);
    s.list.push_back(m);
    saveLocked(s);
  }
  runInBackground("notePlan", [id = m.ID, npc](std::stop_token) { notePlan(id, npc); });
  std::string plan = planText(m), when = whenText(at);
  resolvePoints().addMemory(npc.Key, fmt::format("You planned: {} {}", plan, when));
  std::string forThread = plan;
  if (auto at = forThread.find(playerName()); at != std::string::npos) forThread.replace(at, playerName().size(), "you");
  meetingPoints().phoneNote(npc.Key, fmt::format("Planned: {} {}.", forThread, when));
  meetingPoints().uiCard(npc.Key, npc.Name, cardText(m) + " " + when + ".");
  npcPoints().emitEvent(Event{.Type = "meeting_planned",
                              .Data = Json{{"cv_id", npc.CVID}, {"place", m.Place}, {"at", clockOf(at)}, {"kind", m.Kind}},
                              .Originator = npc.Key,
                              .Target = "player",
                              .Text = npc.Name + " plans " + plan + " " + when,
                              .Importance = 3});
  return m;
}

void notePlan(std::int64_t id, const NPC& npc) {
  auto m = meetingByID(id);
  if (!m) return;
  std::string thread = meetingPoints().threadText(npc.Key, 10);
  if (trimSpace(thread).empty() || !ai::roleUsable("meta")) return;
  ai::Msg message;
  message.Role = "user";
  message.Content = "A text conversation between " + playerName() + " and " + npc.Name + " (newest last):\n" + thread +
                    "\n\nThey agreed on a plan (" + m->Kind + ", " + whenText(toGame(m->At)) +
                    "). Reply with JSON only: {\"plan\": \"what the plan is, one short sentence (what they'll do, how "
                    "long)\", \"destination\": \"where they're going, a place name in Leonida / Vice City, or empty\"}";
  auto reply = ai::chatMin("meta", {message}, npc.Name + " (plan)", 300);
  if (!reply) return;
  std::string plan, destination;
  auto open = reply->find('{'), close = reply->rfind('}');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    Json j = Json::parse(reply->substr(open, close - open + 1), nullptr, false);
    if (j.is_object()) {
      if (auto it = j.find("plan"); it != j.end() && it->is_string()) plan = it->get<std::string>();
      if (auto it = j.find("destination"); it != j.end() && it->is_string()) destination = it->get<std::string>();
    }
  }
  std::string dest;
  {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    for (Meeting& stored : s.list) {
      if (stored.ID != id) continue;
      if (!plan.empty()) stored.Plan = truncate(plan, 200);
      if (stored.Dest.empty() && !destination.empty()) stored.Dest = destination;
      dest = stored.Dest;
    }
    saveLocked(s);
  }
  if (!plan.empty())
    resolvePoints().addMemory(npc.Key, "The plan with " + playerName() + " " + whenText(toGame(m->At)) + ": " + plan +
                                           (dest.empty() ? "" : " (going to " + dest + ")"));
}

void stepPlanned(std::int64_t id) {
  GameWhen now = gameNowT();
  if (!now.Ok) return;
  auto m = meetingByID(id);
  if (!m || m->State != "scheduled") return;
  auto npc = personaOrNPC(m->Key);
  if (!npc) return setMeeting(id, "cancelled", "no such NPC");
  GameTime at = toGame(m->At);
  std::string atText = clockOf(at);
  bool late = now.Time > at + std::chrono::hours(3);
  bool stale = clock().now() - m->Created.at() > std::chrono::hours(8);
  // A visit never expires by time, but one whose person is gone for good can never start.
  bool cannotStart = m->Kind == "visit" && npc->Deceased;
  if ((m->Kind != "visit" && (late || stale)) || cannotStart) {
    setMeeting(id, "expired", cannotStart ? npc->Name + " is dead" : "the time came and went");
    meetingPoints().phoneNote(m->Key, fmt::format("The plan for {} didn't happen.", atText));
    return;
  }
  if (!m->Reminded && now.Time >= at - std::chrono::minutes(30)) {
    {
      auto& s = store();
      std::lock_guard lock(s.mutex);
      for (Meeting& stored : s.list)
        if (stored.ID == id) stored.Reminded = true;
      saveLocked(s);
    }
    commandPoints().uiNote("pin", "Reminder", fmt::format("{} at {}.", reminderText(*m), atText));
  }
  if (now.Time < at) return;
  auto& points = meetingPoints();
  if (m->Kind == "ride") {
    setMeeting(id, "met", "started the ride");
    if (m->Dest.empty()) notePlan(id, *npc);
    m = meetingByID(id);
    std::string reason = "the plan for " + atText + ": " + (m->Plan.empty() ? "a ride" : m->Plan);
    // A destination the place finder cannot place counts as none: the driver asks where to.
    std::string dest;
    if (!m->Dest.empty()) dest = points.resolvePlace(m->Dest, npc->ID).value_or("");
    auto started = points.startRide(reason, dest, m->Bring, *npc);
    if (!started) setMeeting(id, "expired", started.error().message);
  } else if (m->Kind == "visit") {
    setMeeting(id, "met", "started the visit");
    std::string reason = "the plan for " + atText + ": " + (m->Plan.empty() ? "coming over" : m->Plan);
    auto started = points.startVisit(reason, m->Bring, *npc);
    if (!started) setMeeting(id, "expired", started.error().message);
  } else {
    setMeeting(id, "cancelled", "now under way");
    auto filed = points.scheduleMeeting(m->Place, *npc);
    if (!filed) publish("system", npc->Name, "Planned meeting: " + filed.error().message);
  }
}

void runPlannedMeetings(std::stop_token stop) {
  while (clock().sleepFor(2s, stop)) {
    if (!currentWorld() || gameState() != kPlaying) continue;
    for (const Meeting& m : meetings())
      if (m.State == "scheduled") stepPlanned(m.ID);
  }
}

}  // namespace corvane::npcs
