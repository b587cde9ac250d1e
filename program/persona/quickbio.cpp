/*
 * Gives people near the player a short profile written by a model call, and limits how often and
 * how many such calls run. A timed round picks the people within reach and passes them to
 * ensureQuickBio, which checks the record, earlier failures and jobs under way before it starts a
 * background job. The job turns game facts into a prompt, repairs and decodes the JSON reply, and
 * stores it only if the record still has no biography. Callers and jobs share one QuickBios part:
 * its mutex covers both maps, while a Done per job lets callers wait without holding that mutex.
 */
#include "program/persona/quickbio.h"

#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/gamedata/data.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/game_state.h"
#include "program/npcs/groups.h"
#include "program/npcs/homes.h"
#include "program/npcs/names.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/schedule_write.h"
#include "program/persona/bios.h"
#include "program/persona/pedfacts.h"
#include "program/persona/pedtype.h"
#include "program/persona/persona_text.h"
#include "program/persona/places.h"
#include "program/persona/textutil.h"
#include "program/persona/trait_ratings.h"
#include "program/persona/traits.h"
#include "program/templates/companions_port.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/prompts.h"

namespace corvane::persona {

namespace {
// A one-shot event that wakes every waiter when the writing ends.
struct Done {
  std::mutex mutex;  // guards closed
  std::condition_variable_any cv;
  bool closed = false;
  // Sets closed under the mutex, so a waiter that has just tested it cannot fall asleep and miss
  // the notify. Nothing sets closed back to false, so a waiter that comes late returns at once.
  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    cv.notify_all();
  }
};

// The failed tries for one person: how many there were, and the earliest time for the next one.
struct Failure {
  int count = 0;
  SteadyTime notBefore{};
};
}  // namespace

// The quick biographies of a program (a part).
struct QuickBios {
  std::mutex mutex;  // the quick-bio mutex: guards inFlight and failures
  // Jobs under way, by record key. The job, the map and the waiters share the Done, so it outlives
  // the removal of its entry.
  std::map<std::string, std::shared_ptr<Done>, std::less<>> inFlight;
  std::map<std::string, Failure, std::less<>> failures;
  // A job takes one of these two slots before it calls the model; further jobs wait in acquire.
  Slots slots{2};
};

namespace {

QuickBios& quick() { return part<QuickBios>(); }

// Advice to the model, sent as TraitGuidance in the prompt. Nothing in this code enforces these
// ranges on the reply.
const char* const kTraitGuidance =
    "Most people are moderate (-40 to +40) with a handful of strong traits that make them who they are. This is Vice "
    "City: ordinary people are a little crazy, crude and rough around the edges; friendly enough, but proper, patient "
    "and respectful are rarely high, judgmental and humorous often are; hotheads are common. Criminals, gang members "
    "and addicts are much worse. Perverted is negative for almost everyone. social_media_obsessed is neutral or "
    "negative for most people (0 to -70): only a few clout-chasers and influencer types are positive. Fit the values "
    "to their job, money, age, sex and group. Someone first seen dancing, twerking or partying, or met in a bar or "
    "club, is very social: friendly, talkative and extroverted well above +40; someone who works in a bar, club or "
    "restaurant is used to chatting with strangers.";

// Strings come back without quotes and other values as JSON text, so the list ["gym", 3] ends up
// as "gym; 3" in looseJSON.
std::string textOf(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return dumpJson(v);
}

// Gives an empty string when j is no object, the key is absent or the value is not a string, so
// callers need only test for empty.
std::string stringOf(const Json& j, const char* key) {
  if (!j.is_object()) return {};
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Repairs values of the wrong type so that one odd field doesn't make decodeInto reject the whole
// reply. Lists in the text fields are joined with "; ", and numbers and booleans become text.
// Input that doesn't parse as an object is returned unchanged and left for the caller to reject.
std::string looseJSON(std::string_view text) {
  auto parsed = parseJsonText(text);
  if (!parsed || !parsed->is_object()) return std::string(text);
  Json j = *parsed;
  for (const char* key :
       {"occupation", "personality", "background", "speech_style", "talks_about", "avoid", "wealth", "hometown"}) {
    auto it = j.find(key);
    if (it == j.end()) continue;
    if (it->is_array()) {
      std::vector<std::string> parts;
      for (const auto& e : *it) parts.push_back(textOf(e));
      *it = join(parts, "; ");
    } else if (it->is_number() || it->is_boolean()) {
      *it = dumpJson(*it);
    }
  }
  // The added " 0" gives the stream a word to read even when the string is empty. "34 years" gives
  // 34 and "" gives 0, while "30-35" or "thirties" stays a string.
  if (auto it = j.find("age"); it != j.end() && it->is_string()) {
    std::istringstream words(it->get<std::string>() + " 0");
    std::string first;
    words >> first;
    // Fewer than ten digits, so stoll cannot overflow.
    bool whole = !first.empty() && first.find_first_not_of("0123456789") == std::string::npos && first.size() < 10;
    if (whole) *it = std::stoll(first);
  }
  return dumpJson(j);
}

// Builds the fact lines of the prompt, one per line, leaving out most facts that are empty. The
// world may be null: the lines on companions, place and time are then missing, but sex, state and
// cash are still written, the last two from ped.
std::string gameFacts(const Snapshot* world, const npcs::NPC& npc, const Ped& ped) {
  std::vector<std::string> lines;
  if (!npc.PedType.empty()) lines.push_back("Game ped type: " + npc.PedType);
  if (!npc.ModelName.empty()) lines.push_back("Game model: " + npc.ModelName);
  if (std::string job = modelJob(npc.ModelName); !job.empty())
    lines.push_back("Their job, fixed by the game's model: " + job + ". Write exactly this as their occupation.");
  lines.push_back(std::string("Sex: ") + (npc.Male ? "male" : "female"));
  ModelParts parts = parseModelName(npc.ModelName);
  if (!parts.Theme.empty()) lines.push_back("Look (from the model): " + trimmed(parts.Theme + " " + parts.Details));
  if (!parts.Wealth.empty()) lines.push_back("Money (from the model): " + wealthLine(parts.Wealth));
  if (auto band = ageBand(npc))
    lines.push_back("Age (from the model): " + band->Text + ". Their age MUST be in this range");
  std::string visitor = npcs::visitorKind(npc);
  if (visitor == "tourist")
    lines.push_back(
        "Visitor: the game made them a tourist. They don't live in Vice City: they're here on vacation and staying at a hotel");
  else if (visitor == "snowbird")
    lines.push_back("Visitor: a snowbird: a retiree from up north who spends the winter in Leonida");
  else if (visitor == "international")
    lines.push_back("Visitor: an international tourist, from another country, on vacation and staying at a hotel");
  // A group without a descriptive text falls back to its raw name.
  if (std::string g = npcs::groupText(npc.Group); !g.empty()) lines.push_back("Relationship group: " + g);
  else if (!npc.Group.empty()) lines.push_back("Relationship group: " + npc.Group);
  if (std::string s = scenarioName(static_cast<std::uint32_t>(ped.Scnt)); !s.empty())
    lines.push_back("Doing (the game's scenario): " + s);
  auto& company = portOf<templates::CompanionsPort>();
  lines.push_back("State: " + portOf<templates::DialoguePort>()->pedState(ped));
  if (world) {
    for (const auto& other : company->companionsOf(*world, ped.ID)) {
      std::string line = "Out together with: " + company->lookOf(other);
      npcs::NPC companion = npcs::npcSnapshot(other);
      // A companion who already has a quick biography adds name and occupation, so the new profile
      // can be made to fit the one already written.
      if (companion.Quick && !companion.Quick->Occupation.empty())
        line += " (" + companion.Name + ", " + companion.Quick->Occupation + ")";
      lines.push_back(line + ": a partner, family member or friend; make them fit each other");
    }
    lines.push_back("Where: " + describeLocation(world->PlayerState.Interior > 0, ped.X, ped.Y));
    if (std::string around = spotsText(5, ped.X, ped.Y, 300); !around.empty()) lines.push_back("Around: " + around);
    if (std::string time = portOf<templates::DialoguePort>()->clockText(*world); !time.empty())
      lines.push_back("Time: " + time);
  }
  if (!npc.Items.empty()) lines.push_back("Carrying: " + join(npc.Items, ", "));
  lines.push_back("Cash on them: $" + std::to_string(ped.Cash));
  if (std::string hint = workplaceHint(ped.ID); !hint.empty()) lines.push_back("Workplace hint: " + hint);
  if (std::string seen = firstSeenText(npc); !seen.empty()) lines.push_back(seen);
  return join(lines, "\n");
}

// Runs the whole job on the calling thread: facts, prompt, model call, decoding, storing. It has
// no check for a second writer at the start; ensureQuickBio keeps jobs for one key apart, and the
// test inside withNPC below decides at the end. An error means nothing was stored, but success
// also covers a result that was dropped.
Result<void> writeQuickBio(std::string_view id, std::stop_token stop) {
  auto world = currentWorld();
  npcs::NPC npc = npcs::npcSnapshot(id);
  // Stays at its defaults when there is no world or the person is not in it; the facts are still
  // built from the record.
  Ped ped;
  if (world)
    if (const Ped* p = world->ped(npc.ID.empty() ? id : std::string_view(npc.ID))) ped = *p;
  std::string facts = gameFacts(world.get(), npc, ped);
  npcs::ScheduleOptions dayPlaces = npcs::scheduleOptions(ped.Cash, true, ped.X, ped.Y, npc);
  Json vars = Json::object();
  vars["Setting"] = templates::renderPrompt("setting");
  vars["Name"] = npc.First.empty() ? npc.Name : npc.First;
  vars["Facts"] = facts;
  vars["MiddleRule"] = npcs::middleNameRule();
  vars["ScheduleOptions"] = dayPlaces.Text;
  vars["TraitKeys"] = traitKeysText();
  vars["TraitGuidance"] = kTraitGuidance;
  std::string prompt = templates::renderPrompt("quick_bio", vars);
  // Falls back to "meta", the role ensureQuickBio has already found usable before it starts a job.
  const char* role = ai::roleUsable("CharacterProfileGeneration") ? "CharacterProfileGeneration" : "meta";
  auto reply = ai::chatMin(role, {ai::Msg{"user", prompt}}, npc.Name + " (quick bio)", 3000, stop);
  if (!reply) return std::unexpected(reply.error());
  std::string span = jsonSpan(*reply);
  if (span.empty()) return fail("not JSON");
  auto repaired = parseJsonText(looseJSON(span));
  npcs::QuickBio q;
  if (!repaired || !repaired->is_object() || !decodeInto(*repaired, q)) return fail("not JSON");
  // Set after decoding, so that these two values come from here and not from the reply.
  q.Facts = facts;
  q.Made = timeNow();
  // Names and traits are read from the span as the model sent it, since looseJSON changes only the
  // fields of the quick biography.
  Json raw = parseJsonText(span).value_or(Json::object());
  std::string first = stringOf(raw, "first_name"), middle = stringOf(raw, "middle_name"),
              last = stringOf(raw, "last_name");
  // Stays empty when the reply has no "traits", and fillTraits is then called without any.
  std::optional<TraitMap> rawTraits;
  if (raw.is_object())
    if (auto it = raw.find("traits"); it != raw.end()) rawTraits = parseTraits(dumpJson(*it));
  npcs::SchedReply picked = npcs::parseSchedReply(span);
  q.Public = picked.Public ? toJson(*picked.Public) : Json();
  std::optional<npcs::Address> home;
  if (!dayPlaces.Homes.empty()) home = npcs::pickAddress(dayPlaces.Homes, picked.HomeOption);
  // Must come before the home is turned into JSON and passed to resolveSchedule, or both would
  // miss the hometown.
  if (home && home->Visitor) home->Hometown = q.Hometown;
  q.Home = home ? toJson(*home) : Json();
  auto day = npcs::resolveSchedule(picked.Schedule, home, !npcs::visitorKind(npc).empty(), dayPlaces);
  q.Schedule = day.empty() ? Json() : toJson(day);
  bool dropped = false;
  // The model call takes time, so the record may have gained a biography or become persistent
  // since the snapshot. Testing and writing inside one withNPC call keeps the late result from
  // replacing it.
  npcs::withNPC(npc.Key.empty() ? id : std::string_view(npc.Key), [&](npcs::NPC& live) {
    if (live.Persistent || live.Bio || live.Quick) {
      dropped = true;
      return;
    }
    live.Quick = q;
    if (!q.Occupation.empty()) live.Occupation = q.Occupation;
    // Runs after the reply's occupation is stored, so the job fixed by the model has the last
    // word.
    enforceModelJob(live);
    // The clamped age replaces the reply's age in the stored biography. It reaches the record
    // itself only when above 0, so an unknown age doesn't wipe one already there.
    std::int64_t age = clampAge(q.Age, live);
    live.Quick->Age = age;
    if (age > 0) live.Age = age;
    // Traits already on the record are kept. The call comes last so that fillTraits receives the
    // record with its new occupation and age.
    if (live.TraitVals.empty()) live.TraitVals = fillTraits(rawTraits, live);
  });
  // Read before setNameParts, so the event below carries the name the person had until now.
  std::string shown = npcs::npcName(npc.Key.empty() ? id : std::string_view(npc.Key));
  if (dropped) {
    writeSessionLog("bio", shown + ": quick bio dropped (they're someone with a bio already)");
    return {};
  }
  // Without a last name in the reply the old name stays, even if a first name was given.
  if (!last.empty()) npcs::setNameParts(npc.Key, first, middle, last);
  publish("bio", shown, truncate("Quick bio: " + q.Occupation + " \u00b7 " + q.Personality, 140));
  return {};
}

// Returns without a result, so a caller that waited must take a new snapshot to see whether a
// biography arrived. Someone with a biography, a persistent record or no key is turned away before
// the mutex is taken.
void ensureQuickBio(std::string_view id, std::chrono::milliseconds wait) {
  npcs::NPC npc = npcs::npcSnapshot(id);
  if (npc.Key.empty() || npc.Quick || npc.Bio || npc.Persistent || !ai::roleUsable("meta")) return;
  if (!C()->QuickBios) return;
  auto& q = quick();
  std::shared_ptr<Done> done;
  {
    std::lock_guard lock(q.mutex);
    SteadyTime now = clock().steadyNow();
    // The first failure blocks new tries for 2 minutes and the second for 4; after the third there
    // are no more until resetQuickBios clears the map.
    if (auto it = q.failures.find(npc.Key); it != q.failures.end()) {
      if (it->second.count >= 3 || now < it->second.notBefore) return;
    }
    if (auto it = q.inFlight.find(npc.Key); it != q.inFlight.end()) {
      done = it->second;
    } else {
      if (!bioAllowed(id, npc.Key)) return;
      done = std::make_shared<Done>();
      // The mark goes in before the job starts, and the mutex is held across both, so the job's
      // own erase cannot run ahead of it.
      q.inFlight[npc.Key] = done;
      std::string key = npc.Key, target(id), name = npc.Name;
      bool started = runInBackground("quick bio", [key, target, name, done](std::stop_token stop) {
        auto& q = quick();
        if (q.slots.acquire(stop)) {
          // The wait for a slot can be long, so the record is read again; someone who got a
          // biography meanwhile costs no model call and counts as no failure.
          npcs::NPC now = npcs::npcSnapshot(key);
          if (!now.Bio && !now.Quick && !stop.stop_requested()) {
            if (auto written = writeQuickBio(target, stop); !written) {
              logf("quick bio for {}: {}", name, written.error().message);
              std::lock_guard lock(q.mutex);
              // Recorded before the in-flight mark goes, so a new caller meets either the mark or
              // the pause and cannot start another try at once.
              Failure& f = q.failures[key];
              ++f.count;
              f.notBefore = clock().steadyNow() + std::chrono::minutes(2) * f.count;
            }
          }
          q.slots.release();
        }
        {
          // Reached also when no slot was granted or the write failed; otherwise the mark would
          // block this person and waiters would sit out their full time.
          std::lock_guard lock(q.mutex);
          q.inFlight.erase(key);
        }
        done->close();
      });
      if (!started) {
        // No job will run to do this cleanup, so it is done here, with the mutex still held from
        // above.
        q.inFlight.erase(npc.Key);
        done->close();
      }
    }
  }
  if (wait.count() <= 0) return;
  // The QuickBios mutex is released by now, so the job can take it to finish while this caller
  // sleeps.
  std::unique_lock lock(done->mutex);
  clock().waitFor(lock, done->cv, wait, {}, [&] { return done->closed; });
}

void quickBioTick() {
  auto world = currentWorld();
  if (!world || gameState() != "playing" || !C()->QuickBios) return;
  // A radius below 5 counts as not set: 4 becomes 16, while 5 stays 5.
  double r = C()->NearbyRadius < 5 ? 16 : C()->NearbyRadius;
  const auto& pl = world->PlayerState;
  for (const auto& ped : world->Peds) {
    if (!ped.Human || ped.Dead || ped.Prot || ped.PC != 0) continue;
    double dx = ped.X - pl.X, dy = ped.Y - pl.Y, dz = ped.Z - pl.Z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > r) continue;
    (void)npcs::getNPC(ped.ID);
    // No wait here, so one slow reply doesn't hold up the round for the others.
    ensureQuickBio(ped.ID, std::chrono::milliseconds(0));
    npcs::NPC npc = npcs::npcSnapshot(ped.ID);
    // With a full biography, missing traits are asked for at once. With a quick one they wait
    // until it is more than 20 seconds old: 15 seconds is passed over, 21 is not.
    if (npc.TraitVals.empty() &&
        (npc.Bio || (npc.Quick && clock().now() - npc.Quick->Made.at() > std::chrono::seconds(20))))
      ensureTraits(npc.Key);
  }
}

void runQuickBios(std::stop_token stop) {
  while (clock().sleepFor(std::chrono::milliseconds(1500), stop)) quickBioTick();
}

void resetQuickBios() {
  auto& q = quick();
  std::lock_guard lock(q.mutex);
  q.failures.clear();
}

}  // namespace corvane::persona
