/*
 * Writes full character profiles with a language model and decides when a background one may
 * start. ensureBio checks the settings and the person's record, claims the person's key, asks
 * bioAllowed for a place in the budget and starts a job that takes a slot before it calls
 * generateBioOpts. That function builds a prompt from a snapshot of the person and the world, has
 * parseBioReply read the answer, and only then changes the live record and saves the store. A
 * direct call to generateBioOpts passes neither the budget nor the slots.
 */
#include "program/persona/bios.h"

#include <deque>
#include <map>
#include <set>

#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/ai/scene.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/gamedata/data.h"
#include "program/memory/knowledge_entries.h"
#include "program/npcs/groups.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/replying.h"
#include "program/npcs/schedule_write.h"
#include "program/persona/pedfacts.h"
#include "program/persona/persona_text.h"
#include "program/persona/textutil.h"
#include "program/persona/vehicles_port.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/prompts.h"

namespace corvane::persona {

// A free slot wins over a stop: with free_ above zero the loop and its stop check are skipped, so
// a caller that gets true still has to check its token before long work.
bool Slots::acquire(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // Waits in long steps on the injected clock; a release wakes the waiter at once.
  while (free_ == 0) {
    if (stop.stop_requested()) return false;
    clock().waitFor(lock, changed_, std::chrono::seconds(60), stop, [&] { return free_ > 0; });
  }
  --free_;
  return true;
}

// The count changes under the mutex so that a waiter can't miss it between testing free_ and going
// to sleep. Nothing caps free_ at its starting count, so each successful acquire must be matched
// by exactly one release.
void Slots::release() {
  {
    std::lock_guard lock(mutex_);
    ++free_;
  }
  changed_.notify_all();
}

int Slots::available() const {
  std::lock_guard lock(mutex_);
  return free_;
}

// The biography budget of a program (a part).
struct BioBudget {
  std::mutex mutex;  // the budget mutex: guards talked, starts and lastLog
  // When the player last spoke to someone, stored under the entity id and, where there is one, the
  // store key too, so that either finds it.
  std::map<std::string, SteadyTime, std::less<>> talked;
  // Start times, oldest at the front because they are appended under the mutex from a steady
  // clock; bioAllowed relies on that order to drop expired ones.
  std::deque<SteadyTime> starts;
  std::optional<SteadyTime> lastLog;
};

// The background biographies of a program (a part).
struct BioWork {
  std::mutex mutex;  // guards inFlight
  // Store keys, not entity ids, claimed by ensureBio before its job starts and given up when the
  // job ends or can't be started.
  std::set<std::string, std::less<>> inFlight;
  Slots slots{2};
};

namespace {

BioBudget& budget() { return part<BioBudget>(); }
BioWork& work() { return part<BioWork>(); }

constexpr auto kTalkWindow = std::chrono::seconds(120);
constexpr auto kStartWindow = std::chrono::seconds(300);

std::string stringKey(const Json& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A reply's value as a field: text as it is, a list as "- " lines, anything else empty.
std::string fieldText(const Json& v) {
  // The list ["drives", "cooks"] becomes "- drives" and "- cooks" on two lines; list elements that
  // aren't strings go in as their JSON text.
  if (v.is_string()) return v.get<std::string>();
  if (!v.is_array()) return {};
  std::vector<std::string> lines;
  for (const auto& e : v) lines.push_back("- " + (e.is_string() ? e.get<std::string>() : dumpJson(e)));
  return join(lines, "\n");
}

}  // namespace

void markPlayerTalk(std::string_view id) {
  if (id.empty() || id == "player" || id == npcs::kPlayerEntity) return;
  // The store is read before the budget mutex is taken, so the two locks are never nested here.
  npcs::NPC npc = npcs::npcSnapshot(id);
  auto& b = budget();
  std::lock_guard lock(b.mutex);
  SteadyTime now = clock().steadyNow();
  b.talked[std::string(id)] = now;
  if (!npc.Key.empty()) b.talked[npc.Key] = now;
}

// Starts older than the window are dropped first, then the rest are counted. With a limit of 10
// and 10 recent starts, a stranger is refused, while someone the player spoke to 119 seconds ago
// gets through and makes it 11; at 120 seconds the mark no longer helps. Since a true answer is
// recorded as a start, call this only when a biography will really be attempted.
bool bioAllowed(std::string_view id, std::string_view key) {
  auto& b = budget();
  std::lock_guard lock(b.mutex);
  SteadyTime now = clock().steadyNow();
  while (!b.starts.empty() && now - b.starts.front() >= kStartWindow) b.starts.pop_front();
  auto recent = [&](std::string_view name) {
    if (name.empty()) return false;
    auto it = b.talked.find(name);
    return it != b.talked.end() && now - it->second < kTalkWindow;
  };
  bool talkedTo = recent(id) || recent(key);
  // A limit of zero or less in the settings means the default of 10, not "no biographies".
  std::int64_t limit = C()->BioBudget <= 0 ? 10 : C()->BioBudget;
  if (talkedTo || static_cast<std::int64_t>(b.starts.size()) < limit) {
    b.starts.push_back(now);
    return true;
  }
  // Refusals can come in quick succession, so they are logged at most about once a minute.
  if (!b.lastLog || now - *b.lastLog > std::chrono::seconds(60)) {
    b.lastLog = now;
    logf("bios: {} started in the last 5 minutes; the rest wait (the person you talk to always gets one)",
         b.starts.size());
  }
  return false;
}

void resetBioBudget() {
  auto& b = budget();
  std::lock_guard lock(b.mutex);
  b.talked.clear();
  b.starts.clear();
  b.lastLog.reset();
}

bool bioInFlight(std::string_view key) {
  auto& w = work();
  std::lock_guard lock(w.mutex);
  return w.inFlight.contains(key);
}

void ensureBio(std::string_view id) {
  if (!C()->AutoBios || !ai::roleUsable("CharacterProfileGeneration")) return;
  npcs::NPC npc = npcs::npcSnapshot(id);
  if (npc.Bio || npc.Key.empty()) return;
  auto& w = work();
  // The job outlives this call, so it gets its own strings instead of the caller's view.
  std::string key = npc.Key, target(id), name = npc.Name;
  {
    std::lock_guard lock(w.mutex);
    // The in-flight test comes first because bioAllowed spends budget: a repeated request for the
    // same person must not use up a start. Test and insert share one lock, so two callers can't
    // both claim the key.
    if (w.inFlight.contains(key) || !bioAllowed(id, key)) return;
    w.inFlight.insert(key);
  }
  // It waits for a slot and for replies being written (up to 30 s) before its model call: a job.
  const bool started = startJob("bio", [key, target, name](std::stop_token stop) {
                         auto& w = work();
                         if (w.slots.acquire(stop)) {
                           // Replies go first: wait while one is being written, at most 30 s.
                           for (int i = 0; i < 60 && npcs::speaking(); ++i)
                             if (!clock().sleepFor(std::chrono::milliseconds(500), stop)) break;
                           // Both a granted slot and an interrupted wait can arrive here with a
                           // stop already requested, so it is tested again before the model call.
                           if (!stop.stop_requested())
                             if (auto bio = generateBioOpts(target, "", false, stop); !bio)
                               logf("bio for {}: {}", name, bio.error().message);
                           w.slots.release();
                         }
                         // The claim is dropped on every way through the job, even when no slot
                         // was obtained; otherwise this person could never be tried again while
                         // the program runs.
                         std::lock_guard lock(w.mutex);
                         w.inFlight.erase(key);
                       }).has_value();
  // No job will clear the claim in this case, so it is cleared here. The start already counted in
  // the budget stays counted.
  if (!started) {
    std::lock_guard lock(w.mutex);
    w.inFlight.erase(key);
  }
}

// A reply is tried as a whole first. If it is a JSON object but some field has the wrong type, the
// text fields are picked out one by one, so a list given for "skills" doesn't cost the whole
// profile. Only a reply without a JSON object is an error.
Result<npcs::Bio> parseBioReply(std::string_view reply) {
  std::string span = jsonSpan(reply);
  auto parsed = span.empty() ? Result<Json>(fail("no JSON")) : parseJsonText(span);
  npcs::Bio bio;
  if (parsed && parsed->is_object() && decodeInto(*parsed, bio)) return bio;
  if (!parsed || !parsed->is_object()) return fail("the profile reply wasn't JSON");
  // A fresh value is used because the failed decode may have left the first one half filled.
  npcs::Bio fallback;
  const Json& j = *parsed;
  auto take = [&](const char* key, std::string& field) {
    if (auto it = j.find(key); it != j.end()) field = fieldText(*it);
  };
  take("summary", fallback.Summary);
  take("personality", fallback.Personality);
  take("background", fallback.Background);
  take("appearance", fallback.Appearance);
  take("skills", fallback.Skills);
  take("relationships", fallback.Relationships);
  take("aspirations", fallback.Aspirations);
  take("occupation", fallback.Occupation);
  take("speech_style", fallback.SpeechStyle);
  take("interject_summary", fallback.InterjectSummary);
  return fallback;
}

Result<npcs::Bio> generateBioOpts(std::string_view id, const std::string& extra, bool newAddress,
                                  std::stop_token stop) {
  npcs::NPC npc = npcs::npcSnapshot(id);
  auto world = currentWorld();
  const Ped* ped = world ? world->ped(npc.ID.empty() ? id : std::string_view(npc.ID)) : nullptr;
  std::string doing = ped ? portOf<templates::DialoguePort>()->pedState(*ped) : "";
  // The position comes from the person if they are in the current world, otherwise from the
  // player; exactly (0, 0) counts as unknown and gives way to the person's last stored position.
  double x = world ? world->PlayerState.X : 0, y = world ? world->PlayerState.Y : 0;
  std::int64_t cash = 0;
  if (ped) {
    x = ped->X;
    y = ped->Y;
    cash = ped->Cash;
  }
  if (x == 0 && y == 0 && (npc.LastPos[0] != 0 || npc.LastPos[1] != 0)) {
    x = npc.LastPos[0];
    y = npc.LastPos[1];
  }
  auto& vehicles = portOf<VehiclesPort>();
  // Homes are offered on their own, so the places of the usual day come without home options.
  std::vector<npcs::AddrOption> homes = npcs::addressOptions(cash, x, y, npc);
  npcs::ScheduleOptions dayPlaces = npcs::scheduleOptions(cash, false, x, y, npc);
  std::string quick;
  if (npc.Quick) quick = quickBioText(*npc.Quick) + "\nWhat the game says about them:\n" + npc.Quick->Facts;
  Json vars = Json::object();
  vars["Quick"] = quick;
  vars["AddressOptions"] = npcs::addressOptionsText(homes);
  vars["PedType"] = npc.PedType;
  vars["Wealth"] = npcs::wealthOf(npc, cash);
  vars["Cash"] = cash;
  vars["Setting"] = templates::renderPrompt("setting");
  vars["Name"] = npc.Name;
  vars["Sex"] = npc.Male ? "male" : "female";
  vars["Age"] = clampAge(npc.Age, npc);
  vars["Occupation"] = npc.Occupation;
  vars["ModelTruth"] = modelTruth(npc);
  vars["Traits"] = join(npc.Traits, ", ");
  vars["Group"] = npcs::groupText(npc.Group);
  vars["Police"] = npc.Police;
  char voice[16];
  // The 32-bit cast makes a negative hash print as its unsigned bit pattern: -1 gives FFFFFFFF and
  // 255 gives 000000FF. Eight digits and the terminator fit the buffer.
  std::snprintf(voice, sizeof voice, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(npc.GameVoice)));
  vars["Voice"] = voice;
  vars["Location"] = world
                         ? describeLocation(world->PlayerState.Interior > 0, world->PlayerState.X, world->PlayerState.Y)
                         : "Vice City";
  vars["Doing"] = doing;
  vars["Workplace"] = workplaceHint(npc.ID);
  // What the person knows of the area, with no conversation to match against.
  vars["Area"] = memory::knowledgeFor(npc.ID.empty() ? id : std::string_view(npc.ID), "");
  vars["Scene"] = ai::recentSceneDescription(std::chrono::minutes(5));
  vars["Items"] = join(npc.Items, ", ");
  vars["Events"] = events::eventLines(events::recentEvents(npc.ID.empty() ? id : std::string_view(npc.ID), 8));
  vars["History"] = npcs::historyText(12, npc);
  vars["Extra"] = extra;
  vars["Persistent"] = npc.Persistent;
  vars["ScheduleOptions"] = dayPlaces.Text;
  std::string prompt = templates::renderPrompt("character_profile", vars);
  // No lock is held during this call, so the person's record may change meanwhile. That is why the
  // result is later merged into the live record instead of writing the snapshot back.
  auto reply = ai::chatMin("CharacterProfileGeneration", {ai::Msg{"user", prompt}}, npc.Name, 0, stop);
  if (!reply) return std::unexpected(reply.error());
  auto parsed = parseBioReply(*reply);
  if (!parsed) return parsed;
  npcs::Bio bio = std::move(*parsed);
  std::string span = jsonSpan(*reply);
  // The reply is read a second time as raw JSON for keys such as "address_option" and "hometown",
  // which are choices to be resolved here.
  Json raw = parseJsonText(span).value_or(Json::object());
  // A job fixed by the person's model overrules whatever the model wrote.
  if (std::string job = modelJob(npc.ModelName); !job.empty()) bio.Occupation = job;
  std::string date = stringKey(raw, "date_of_birth");
  bio.DateOfBirth = npcs::dobFor(date.empty() ? bio.DateOfBirth : date, npc);
  std::optional<npcs::Address> address = npcs::pickAddress(homes, stringKey(raw, "address_option"));
  if (address && address->Visitor) {
    address->Hometown = trimmed(stringKey(raw, "hometown"));
    if (address->Hometown.empty() && npc.Quick) address->Hometown = npc.Quick->Hometown;
  }
  bio.Address = address ? toJson(*address) : Json();
  bio.PedType = npc.PedType;
  npcs::SchedReply picked = npcs::parseSchedReply(span);
  bio.Public = picked.Public ? toJson(*picked.Public) : Json();
  // Without a usable choice in the reply, the quick biography's value is carried over.
  if (bio.Public.is_null() && npc.Quick) bio.Public = npc.Quick->Public;
  // A rewrite that keeps the home resolves the day against that home, not the newly offered one.
  bool keepHome = !newAddress && npc.Bio && npc.Bio->Address.is_object();
  std::optional<npcs::Address> home = keepHome ? npcs::storedAddress(npc.Bio->Address) : address;
  auto day = npcs::resolveSchedule(picked.Schedule, home, address && address->Visitor, dayPlaces);
  bio.Schedule = day.empty() ? Json() : toJson(day);
  bio.Generated = timeNow();
  bio.Source = "ai";
  npcs::withNPC(npc.Key.empty() ? id : std::string_view(npc.Key), [&](npcs::NPC& live) {
    // The address is taken from the live record, not the snapshot, and put into bio itself, so the
    // stored and the returned biography agree.
    if (live.Bio && !live.Bio->Address.is_null() && !newAddress) bio.Address = live.Bio->Address;
    live.Bio = bio;
    if (live.Car.is_null() && !live.ModelName.empty()) vehicles->assignCar(live);
    if (!bio.Occupation.empty()) live.Occupation = bio.Occupation;
    // This runs after the occupation was copied, so that the job tied to the person's model has
    // the last word.
    enforceModelJob(live);
    if (live.DOB.empty()) live.DOB = bio.DateOfBirth;
  });
  publish("bio", npc.Name, "Character profile written: " + truncate(bio.Summary, 160));
  // A failed save is only logged: the new biography is already in the live store, and the caller
  // still gets it.
  if (auto saved = npcs::saveNPCStore(); !saved)
    logf("bio for {}: saving the people: {}", npc.Name, saved.error().message);
  return bio;
}

}  // namespace corvane::persona
