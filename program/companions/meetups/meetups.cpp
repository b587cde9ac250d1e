/*
 * Plans meet-ups between two persistent people and stages them when the player is near at the
 * right time. planMeetup adds a "planned" entry; the task's pass turns it into "happening" or
 * "expired"; stageMeetup brings both people there, and finishMeetup writes the outcome, "happened"
 * or "expired". The list lives in one store behind the meet-up lock and is read from the chain
 * directory's file on first use and whenever that path changes. Staging runs without the lock on
 * copies, so finishMeetup finds the entry again by its ID. Meetings with the player go through the
 * phone port and are not kept in this store.
 */
#include "program/companions/meetups/meetups.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/actions/vehicles_port.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/damaged.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/jsonstream.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/chains/chains.h"
#include "program/companions/cameos.h"
#include "program/companions/phone_port.h"
#include "program/companions/vehicles_port.h"
#include "program/config/config.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/npcs/persistent.h"
#include "program/senses/places.h"
#include "program/sessionlog/doclog.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

// The shape of the saved file. Next is stored beside the list so that the numbering continues
// after a restart even when old entries have been trimmed away.
struct MeetupFileRecord {
  std::vector<NPCMeetup> Meetups;
  std::int64_t Next = 1;
  static constexpr auto jsonFields() {
    return std::tuple{field("Meetups", &MeetupFileRecord::Meetups), field("Next", &MeetupFileRecord::Next)};
  }
};

// Functions whose names end in Locked expect the caller to hold this mutex. loadedFrom names the
// file that list belongs to; while it is empty, the next access loads.
struct MeetupStore {
  std::mutex mutex;  // the meet-up lock
  std::vector<NPCMeetup> list;
  std::int64_t next = 1;
  std::optional<std::filesystem::path> loadedFrom;
  bool fileKept = false;  // the file could not be read nor moved aside: never written over
  bool dirty = false;     // the last save failed
  // The message of the last failed save, kept so that the same failure is logged once and not on
  // each retry.
  std::string failing;
};

MeetupStore& store() { return part<MeetupStore>(); }

// Whom each speaker of a meet-up talks to now.
struct TalkTargets {
  std::mutex mutex;  // the talk-target lock
  std::map<std::string, std::string, std::less<>> bySpeaker;
};

npcs::GameTime gameTimeOf(const UtcTime& t) { return std::chrono::time_point_cast<std::chrono::microseconds>(t.at()); }
UtcTime utcOf(npcs::GameTime t) { return UtcTime(Time(std::chrono::time_point_cast<SystemTime::duration>(t))); }

// Costs only a comparison while the path stays the same, so the store's functions can call it
// before they touch the list. A new path drops the old list and reads the other file.
void loadLocked(MeetupStore& s) {
  const auto path = meetupFile();
  if (s.loadedFrom == path) return;
  // Set before reading, so a damaged file is handled once and not again on each access.
  s.loadedFrom = path;
  s.list.clear();
  s.next = 1;
  s.fileKept = false;
  s.dirty = false;
  removeStaleTemporary(path);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  MeetupFileRecord file;
  std::string problem;
  auto text = platform::readWholeFile(path);
  if (!text) problem = "unreadable";
  else if (auto decoded = decodeJson(*text, file); !decoded) problem = decoded.error().message;
  if (!problem.empty()) {
    if (auto aside = moveDamagedAside(path, "npc_meetups"); aside) {
      logf("{} could not be loaded ({}); kept as {}", path.string(), problem, aside->string());
    } else {
      // With the damaged file still in place, a save would destroy what might be recovered from
      // it; saveLocked refuses as long as this is set.
      s.fileKept = true;
      logf("{} could not be loaded ({}) nor moved aside; it is left as it is and not saved over", path.string(),
           problem);
    }
    return;
  }
  s.list = std::move(file.Meetups);
  s.next = file.Next <= 0 ? 1 : file.Next;
}

Result<void> saveLocked(MeetupStore& s) {
  // New meet-ups are appended, so trimming from the front drops the oldest.
  if (s.list.size() > kMeetupsKept)
    s.list.erase(s.list.begin(), s.list.end() - static_cast<std::ptrdiff_t>(kMeetupsKept));
  const auto path = s.loadedFrom.value_or(meetupFile());
  // TRY returns from the lambda on an error, not from saveLocked, so the bookkeeping below runs
  // for failures too.
  auto written = [&]() -> Result<void> {
    if (s.fileKept) return fail("the damaged " + path.string() + " is not saved over");
    MeetupFileRecord file{s.list, s.next};
    std::string text = TRY(encodeJson(file, JsonStyle{.indent = 1, .numbers = JsonStyle::Numbers::Go}));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    auto out = TRY(platform::AtomicFile::create(path));
    TRY(out.write(text));
    return out.commit();
  }();
  // meetupPass starts from this flag, so a failed save is tried again on its next pass even if
  // nothing else changed.
  s.dirty = !written;
  if (written) {
    if (!s.failing.empty()) logf("meet-ups: saved again after a failure");
    s.failing.clear();
  } else if (written.error().message != s.failing) {
    s.failing = written.error().message;
    logf("meet-ups: the save failed, will try again: {}", s.failing);
  }
  return written;
}

double flatTo(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

std::string firstWordLower(std::string_view name) {
  name = trimSpace(name);
  return lowerAscii(name.substr(0, name.find_first_of(" \t")));
}

// Uses the person's present body if it is in the snapshot within 60 m of the spot. Otherwise it
// spawns a new one from the recorded model and links it to the record. The returned entity id is
// what the staging commands need.
Result<std::string> meetupPed(const Snapshot& world, const std::string& key, double x, double y, double z) {
  std::optional<npcs::NPC> npc = npcs::newestNPCWhere([&](const npcs::NPC& r) { return r.Key == key; });
  if (!npc) return fail("no persistent record");
  if (!npc->ID.empty())
    if (const Ped* ped = world.ped(npc->ID); ped && flatTo(ped->X, ped->Y, x, y) <= 60) return npc->ID;
  // Zeros are stripped only for the test: a key made of nothing but zeros counts as no recorded
  // look, while the spawn gets the key unchanged.
  std::string_view model = npc->ModelKey;
  while (!model.empty() && model.front() == '0') model.remove_prefix(1);
  if (model.empty()) return fail(npc->Name + "'s look wasn't recorded");
  std::string entity = TRY(portOf<actions::VehiclesPort>()->spawnAt(npc->ModelKey, x, y, z + 0.5, 0));
  npcs::linkEntity(key, entity);
  npcs::withNPC(key, [](npcs::NPC& r) { r.Despawned = false; });
  npcs::keepAlive(entity);
  return entity;
}

}  // namespace

std::filesystem::path meetupFile() { return chainDir() / "npc_meetups.json"; }

void muLoad() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  loadLocked(s);
}

// Loads first, so that a save before any other use writes back the file's own meet-ups and not an
// empty list.
Result<void> muSave() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  loadLocked(s);
  return saveLocked(s);
}

void muClear() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  s.list.clear();
  s.next = 1;
  // Makes the next access load again even if the path is unchanged, so the cleared list is
  // refilled when the file is still there.
  s.loadedFrom.reset();
  s.dirty = false;
}

std::vector<NPCMeetup> npcMeetups() {
  auto& s = store();
  std::lock_guard lock(s.mutex);
  loadLocked(s);
  // Reversed, because the list is in creation order and callers get the newest first.
  return {s.list.rbegin(), s.list.rend()};
}

// Filters a speaker's actions by whom they address: toward another person the three player actions
// go, otherwise PlanMeetup goes. It also records the addressee, which planMeetup falls back on
// through talkTargetOf.
std::vector<actions::ActionPtr> actionsForTarget(const std::vector<actions::ActionPtr>& list,
                                                 const std::string& speaker, const std::string& target) {
  const bool person = !target.empty() && target != "player" && target != "self" && target != "phone";
  {
    auto& talk = part<TalkTargets>();
    std::lock_guard lock(talk.mutex);
    // Turning to the player, oneself, the phone or nobody erases the entry, so a later plan does
    // not pick up an earlier partner.
    if (person) talk.bySpeaker[speaker] = target;
    else if (auto it = talk.bySpeaker.find(speaker); it != talk.bySpeaker.end()) talk.bySpeaker.erase(it);
  }
  std::vector<actions::ActionPtr> out;
  for (const auto& a : list) {
    if (!a) continue;
    const bool playerOnly = a->Name == "MeetPlayer" || a->Name == "VisitPlayer" || a->Name == "PickUpPlayer";
    if (person ? playerOnly : a->Name == "PlanMeetup") continue;
    out.push_back(a);
  }
  return out;
}

std::string talkTargetOf(std::string_view speaker) {
  auto& talk = part<TalkTargets>();
  std::lock_guard lock(talk.mutex);
  auto it = talk.bySpeaker.find(speaker);
  return it == talk.bySpeaker.end() ? std::string() : it->second;
}

// Looks first among the existing personas and then among the people in the world, who are made
// persistent on a match. Both people of a plan need a record, because staging finds them by its
// key.
Result<npcs::NPC> personaFor(std::string_view given) {
  const std::string name(trimSpace(given));
  if (name.empty()) return fail("nobody named");
  const std::string lower = lowerAscii(name);
  const std::vector<npcs::NPC> people = npcs::personas();
  // Exact matches are tried over everyone first, so a full name wins over another person's first
  // name earlier in the list.
  for (const npcs::NPC& p : people)
    if (p.ID == name || p.Key == name || lowerAscii(p.Name) == lower) return p;
  for (const npcs::NPC& p : people) {
    const std::string first = firstWordLower(p.Name);
    // First names need at least three characters, so "Al" does not match this way. Words after the
    // name are allowed: "maria from the bar" finds Maria Lopez.
    if (codePoints(first) > 2 && (first == lower || lower.starts_with(first + " "))) return p;
  }
  std::string entity;
  if (SnapshotPtr world = currentWorld()) {
    // An entity id of the world is taken as it is; only otherwise are the displayed names
    // compared.
    if (world->ped(name)) entity = name;
    for (const Ped& ped : world->Peds) {
      if (!entity.empty()) break;
      if (lowerAscii(npcs::npcName(ped.ID)) == lower) entity = ped.ID;
    }
  }
  if (entity.empty()) return fail("no one called " + name);
  TRY(npcs::persistNPC(entity, "plans to meet someone"));
  npcs::NPC copy = npcs::npcSnapshot(entity);
  if (copy.CVID.empty()) return fail(copy.Name + " couldn't be made persistent");
  return copy;
}

Result<std::string> planMeetup(const actions::Params& params, const npcs::NPC& npc) {
  auto param = [&](const char* key) {
    auto it = params.find(key);
    return it == params.end() ? std::string() : std::string(trimSpace(it->second));
  };
  std::string with = param("with");
  if (with.empty()) with = talkTargetOf(npc.ID);
  if (with.empty()) return fail("meet with whom?");
  const std::string place = param("place"), when = param("time");
  // "here" alone is no plan, but "here" with a time is accepted.
  if (place.empty() || (lowerAscii(place) == "here" && when.empty())) return fail("needs a place and a time");
  const npcs::GameWhen now = npcs::gameNowT();
  if (!now.Ok) return fail("the game isn't connected");
  const npcs::GameWhen at = npcs::parseWhen(when, now.Time);
  if (!at.Ok) return fail("needs a later time (\"tonight at 9\", \"in two hours\")");
  const senses::FoundPlace found = senses::resolvePlace(place, npc.ID);
  if (!found.found) return fail("no place called " + place);
  // People are made persistent only after the time and place have been accepted, so a plan refused
  // for either creates no new records.
  npcs::NPC a = npc;
  if (a.CVID.empty()) a = TRY(personaFor(npc.ID));
  npcs::NPC b = TRY(personaFor(with));
  if (a.Key == b.Key) return fail("can't meet themselves");
  {
    auto& s = store();
    std::lock_guard lock(s.mutex);
    loadLocked(s);
    // A pair has at most one open plan, whichever of the two made it: a new one cancels the old,
    // which stays in the list with its note.
    for (NPCMeetup& m : s.list)
      if (m.State == "planned" && ((m.AKey == a.Key && m.BKey == b.Key) || (m.AKey == b.Key && m.BKey == a.Key))) {
        m.State = "cancelled";
        m.Note = "replaced by a new plan";
      }
    NPCMeetup m{.ID = s.next++,
                .AKey = a.Key,
                .AName = a.Name,
                .BKey = b.Key,
                .BName = b.Name,
                .Place = found.place.Name,
                .X = found.place.X,
                .Y = found.place.Y,
                .Z = found.place.Z,
                .At = utcOf(at.Time),
                .Created = Time(clock().now()),
                .State = "planned",
                .Note = {}};
    s.list.push_back(std::move(m));
    (void)saveLocked(s);
  }
  const std::string whenWords = npcs::whenText(at.Time, now);
  npcs::addMemory(a.Key, fmt::format("You and {} planned to meet at {}, {}.", b.Name, found.place.Name, whenWords));
  npcs::addMemory(b.Key, fmt::format("You and {} planned to meet at {}, {}.", a.Name, found.place.Name, whenWords));
  return fmt::format("{} and {} will meet at {}, {}", a.Name, b.Name, found.place.Name, whenWords);
}

Result<std::string> meetPlayer(const std::string& place, const npcs::NPC& npc) {
  const std::string wanted(trimSpace(place));
  TRY(portOf<PhonePort>()->scheduleMeeting(wanted, npc));
  // The place as the meeting resolved it: the person's newest meeting.
  std::string where = wanted;
  // Starting below 0 lets an ID of 0 count. If none of the person's meetings names a place, the
  // words asked for are used.
  std::int64_t newest = -1;
  for (const npcs::Meeting& m : portOf<PhonePort>()->meetingList())
    if (m.Key == npc.Key && m.ID > newest && !m.Place.empty()) newest = m.ID, where = m.Place;
  return npc.Name + " will meet you at " + where;
}

// Changes states and returns copies of the entries that start now. They are saved as "happening"
// before staging begins, so the next pass does not start them a second time.
std::vector<NPCMeetup> meetupPass(const Snapshot& world, npcs::GameTime now) {
  // The double count keeps parts of an hour, so 1.5 becomes 90 minutes.
  const auto window = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::duration<double, std::ratio<3600>>(C()->MeetupWindowH));
  const double radius = C()->MeetupRadiusM;
  const SystemTime realNow = clock().now();
  std::vector<NPCMeetup> starting;
  auto& s = store();
  std::lock_guard lock(s.mutex);
  loadLocked(s);
  bool changed = s.dirty;
  for (NPCMeetup& m : s.list) {
    if (m.State != "planned") continue;
    const npcs::GameTime at = gameTimeOf(m.At);
    // Catches a plan the game clock has fallen far behind, as after going back to an earlier save:
    // the plan is for day 10, the clock shows day 3, and it was made four real days ago. Both
    // conditions must hold, so a plan made recently for next week is kept.
    const bool stale = now < at - std::chrono::hours(24) && realNow - m.Created.at() > std::chrono::hours(72);
    // The end of the window still counts: with 2 hours, a plan for 21:00 can start at 23:00 and
    // expires after that.
    if (now > at + window || stale) {
      m.State = "expired";
      m.Note = "you weren't around";
      changed = true;
    } else if (now >= at && flatTo(world.PlayerState.X, world.PlayerState.Y, m.X, m.Y) <= radius) {
      m.State = "happening";
      changed = true;
      starting.push_back(m);
    }
  }
  if (changed) (void)saveLocked(s);
  return starting;
}

// Finds a spot, gets both people there, sets them moving together, and then publishes the event,
// adds the memories and schedules an opening line. If either person cannot be brought, the error
// returns before the commands and the memories, and finishMeetup records it.
Result<void> stageMeetup(const Snapshot& world, const NPCMeetup& m) {
  // A stored height of 0 counts as unknown and is replaced by the player's.
  double x = m.X, y = m.Y, z = m.Z != 0 ? m.Z : world.PlayerState.Z;
  // Beside the nearest road rather than on the place's own point, which may lie inside a building.
  if (auto node = portOf<VehiclesPort>()->roadSpot(m.X, m.Y, z); node && flatTo(node->X, node->Y, m.X, m.Y) <= 40) {
    // Moves 4.5 from the road point along the angle H: 0 degrees adds 4.5 to x, 90 degrees adds it
    // to y.
    const double h = node->H * std::numbers::pi / 180;
    x = node->X + 4.5 * std::cos(h), y = node->Y + 4.5 * std::sin(h), z = node->Z;
  }
  const std::string a = TRY(meetupPed(world, m.AKey, x, y, z));
  const std::string b = TRY(meetupPed(world, m.BKey, x + 1.5, y + 1.5, z));
  sendCmd(cmd::act(ActVerb::Wander, a, kPlayerId, ""));
  // Lets the first person's order go out ahead of the second's, who is told to tag along. The wait
  // blocks the calling task, but the meet-up lock is not held here.
  clock().sleepFor(600ms);
  sendCmd(cmd::act(ActVerb::TagAlong, b, a, ""));
  publish("action", m.AName, fmt::format("{} and {} are out at {}, like they planned", m.AName, m.BName, m.Place));
  npcs::addMemory(m.AKey, fmt::format("You met up with {} at {} as planned.", m.BName, m.Place));
  npcs::addMemory(m.BKey, fmt::format("You met up with {} at {} as planned.", m.AName, m.Place));
  // Phrased for the first person, who speaks the opening to the second. The ids and the text are
  // captured by value, because the callbacks run after this function has returned.
  const std::string trigger =
      fmt::format("(You're out with {} at {}, like you two planned. Say something to them.)", m.BName, m.Place);
  (void)afterDelay("meetupOpening", 5s, [a, b, trigger] {
    dialogue::requestSpeak(3, "meetup", trigger, 0, [a, b, trigger](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
      dialogue::npcRespondT(a, b, trigger, 2, turn);
    });
  });
  return {};
}

void finishMeetup(const NPCMeetup& meetup, const Result<void>& staged) {
  if (!staged)
    docWrite("meetup",
             fmt::format("{} & {} at {}: {}", meetup.AName, meetup.BName, meetup.Place, staged.error().message));
  auto& s = store();
  std::lock_guard lock(s.mutex);
  loadLocked(s);
  // The list may have been cleared, reloaded or trimmed during staging, so the entry is looked up
  // again by ID; one that is no longer "happening" is left as it is.
  for (NPCMeetup& m : s.list)
    if (m.ID == meetup.ID && m.State == "happening") {
      m.State = staged ? "happened" : "expired";
      m.Note = staged ? "you came by" : staged.error().message;
    }
  (void)saveLocked(s);
}

void runNPCMeetups(std::stop_token stop) {
  while (clock().sleepFor(3s, stop)) {
    // Outside play nothing is checked, so plans neither start nor expire during that time.
    if (gameState() != "playing") continue;
    SnapshotPtr world = currentWorld();
    const npcs::GameWhen now = npcs::gameNowT();
    if (!world || !now.Ok) continue;
    // Each meet-up is staged and closed before the next begins. A failed staging ends as "expired"
    // with its reason and is not tried again.
    for (const NPCMeetup& m : meetupPass(*world, now.Time)) finishMeetup(m, stageMeetup(*world, m));
  }
}

}  // namespace corvane::companions
