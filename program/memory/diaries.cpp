/*
 * Chooses a person with enough new lines, has a diary entry written from what was said and
 * remembered, and keeps entries and public profile in that person's record. runDiaries repeats
 * diaryCheck, which weighs people inside the store and starts diaryFor in a background lane.
 * diaryFor only hands the situation to events::writeDiary; addDiary and refreshPublic are what the
 * event bus's port calls to store an entry and adjust the profile. The time of the last entry ties
 * the steps together: it sets the wait before the next one and which lines count as new.
 */
#include "program/memory/diaries.h"

#include <algorithm>

#include <fmt/format.h>

#include "program/ai/llm.h"
#include "program/ai/messages.h"
#include "program/ai/roles.h"
#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/trigger_response.h"
#include "program/link/game_state.h"
#include "program/memory/dialogue_port.h"
#include "program/npcs/gameclock.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"

namespace corvane::memory {
namespace {

// Without entries this is the zero time, which diaryWeight takes as no wait to keep.
corvane::Time lastEntry(const npcs::NPC& p) { return p.Diary.empty() ? corvane::Time{} : p.Diary.back().Time; }

// "Tue Mar 7, 9:05 PM"
std::string gameTimeText(npcs::GameTime t) {
  using namespace std::chrono;
  // Floor rounds down for times before the epoch too, so the time of day below is not negative.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  weekday wd{day};
  hh_mm_ss hms{duration_cast<minutes>(t - day)};
  static constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int hour = static_cast<int>(hms.hours().count());
  // Hours 0 and 12 both show as 12: 0:05 becomes 12:05 AM and 13:05 becomes 1:05 PM.
  int h12 = hour % 12 == 0 ? 12 : hour % 12;
  return fmt::format("{} {} {}, {}:{:02} {}", kDays[wd.c_encoding()], kMonths[static_cast<unsigned>(ymd.month()) - 1],
                     static_cast<unsigned>(ymd.day()), h12, hms.minutes().count(), hour < 12 ? "AM" : "PM");
}

std::string roleOr(std::string_view first, std::string_view second) {
  return ai::roleUsable(first) ? std::string(first) : std::string(second);
}

bool hasProfile(const Json& j) { return !j.is_null() && !(j.is_object() && j.empty()); }

// The profile in use: the full biography's, else the quick biography's; none without either.
const Json* profileIn(const npcs::NPC& p) {
  // A biography whose profile is null or {} falls through to the quick one. The pointer returned
  // points into p, so p must outlive it.
  if (p.Bio && hasProfile(p.Bio->Public)) return &p.Bio->Public;
  if (p.Quick && hasProfile(p.Quick->Public)) return &p.Quick->Public;
  return nullptr;
}

// How long a person waits after an entry before the next.
std::chrono::minutes diaryInterval() { return std::chrono::minutes(std::max<std::int64_t>(C()->DiaryMinutes, 5)); }

// How much a person has to write about (lines since the last entry, more for those close to the player),
// or none when they cannot write yet. Called under the store lock: it takes no other.
std::optional<std::int64_t> diaryWeight(const npcs::NPC& p, SystemTime now, std::chrono::minutes interval) {
  if (p.Police || portOf<DialoguePort>()->isAnimalModel(p.ModelName) || p.History.size() < 4) return std::nullopt;
  const auto last = lastEntry(p);
  if (!last.isZero() && now - last.at() < interval) return std::nullopt;
  std::int64_t count =
      std::count_if(p.History.begin(), p.History.end(), [&](const npcs::Line& l) { return l.Time > last; });
  // The bonus lowers the bar as well as raising the rank: three new lines give 6 and pass, while
  // anyone else needs six new lines.
  if (p.Persistent || p.Following || p.Guard) count += 3;
  if (count <= 5) return std::nullopt;
  return count;
}

}  // namespace

std::optional<std::size_t> pickDiaryCandidate(const std::vector<npcs::NPC>& people, SystemTime now) {
  const auto interval = diaryInterval();
  std::optional<std::size_t> best;
  std::int64_t bestCount = 0;
  // The strict comparison keeps the earlier of two equal counts, which is the one seen more
  // recently.
  for (std::size_t i = 0; i < people.size(); ++i)
    if (auto count = diaryWeight(people[i], now, interval); count && *count > bestCount) best = i, bestCount = *count;
  return best;
}

std::string diaryCheck() {
  if (!C()->Diaries || gameState() != kPlaying) return {};
  // The people are weighed in place and only the one picked is copied: most of a large store has
  // lines enough to be weighed, and a copy of all of them every check was tens of megabytes.
  const auto now = clock().now();
  const auto interval = diaryInterval();
  // Only keys and counts leave the store; the record itself is fetched afterwards by key.
  const auto weighed =
      npcs::pickFromNPCs([&](const npcs::NPC& p) -> std::optional<std::pair<std::string, std::int64_t>> {
        if (auto count = diaryWeight(p, now, interval)) return std::pair{p.Key, *count};
        return std::nullopt;
      });
  // The first of the heaviest, newest seen first, as pickDiaryCandidate chooses.
  const auto best = std::ranges::max_element(weighed, {}, &std::pair<std::string, std::int64_t>::second);
  // One of the three random values skips the check even though someone is ready, so entries do not
  // come at a fixed beat.
  if (best == weighed.end() || randomBelow(3) == 0) return {};
  auto person = npcs::personaOrNPC(best->first);
  if (!person) return {};  // gone since it was weighed
  // Copied before the next line moves the person into the task.
  std::string key = person->Key;
  runInLane(Lane::ModelWork, "diaryFor", [person = std::move(*person)](std::stop_token) { diaryFor(person); });
  return key;
}

// The wait comes first, so nothing is checked right at the start; the loop ends when sleepFor
// returns false.
void runDiaries(std::stop_token stop) {
  while (clock().sleepFor(kDiaryCheckEvery, stop)) diaryCheck();
}

void diaryFor(const npcs::NPC& person) {
  const auto last = lastEntry(person);
  std::vector<std::string> lines;
  for (const auto& l : person.History)
    if (l.Time > last) lines.push_back(l.Speaker + ": " + l.Text);
  // Keeps the newest thirty: of 35 new lines the first five go.
  if (lines.size() > 30) lines.erase(lines.begin(), lines.end() - 30);
  auto join = [](auto first, auto end) {
    std::string out;
    for (auto it = first; it != end; ++it) out += (out.empty() ? "" : "\n") + *it;
    return out;
  };
  auto mems = person.Memories;
  auto from = mems.size() > 8 ? mems.end() - 8 : mems.begin();
  std::string situation =
      fmt::format("Their day so far. What was said around them:\n{}\nWhat they remember lately:\n{}",
                  join(lines.begin(), lines.end()), join(from, mems.end()));
  // The entry is not stored here. Only a failure is handled, by logging it; the last entry then
  // stays as it was and a later check can pick the person again.
  auto written = events::writeDiary(person.ID.empty() ? person.Key : person.ID, situation);
  if (!written) logf("diary for {}: {}", person.Name, written.error().message);
}

void addDiary(std::string_view who, const std::string& text) {
  std::string game;
  // With no game clock to read, the entry is still kept, with an empty game time.
  if (auto now = npcs::gameNowT(); now.Ok) game = gameTimeText(now.Time);
  npcs::withNPC(who, [&](npcs::NPC& npc) {
    npc.Diary.push_back({timeNow(), game, text});
    // Entries go in at the back and the oldest leave from the front, so the back stays the latest,
    // as lastEntry expects.
    if (npc.Diary.size() > kDiaryKept) npc.Diary.erase(npc.Diary.begin(), npc.Diary.end() - kDiaryKept);
  });
}

// Works on a copy while the model answers and goes back to the stored record only to write.
// Someone without a profile gets none here, and a failed call or unusable answer leaves the old
// profile in place.
void refreshPublic(const std::string& who, const std::string& entry) {
  auto found = npcs::personaOrNPC(who);
  if (!found) return;
  npcs::NPC person = std::move(*found);
  const Json* current = profileIn(person);
  if (!current) return;
  const std::string message = fmt::format(
      "{}'s public profile (what anyone around can see and tell about them in a few seconds):\n{}\n\nThey just wrote "
      "this in their diary:\n{}\n\nUpdate the public profile so it fits how they are now (mood on their face, how they "
      "come across); keep what hasn't changed. Same JSON fields (face_mood, likes, tone, age, speech_style, "
      "description), short values. Reply with the JSON object only.",
      person.Name, dumpJson(*current), entry);
  auto answer = ai::chatMin(roleOr("meta", "default"), {ai::Msg{"user", message}}, person.Name + " (public)", 600);
  if (!answer) return;
  std::string text = ai::stripThinking(*answer);
  // Cuts from the first brace to the last, so words around the object do no harm: Sure:
  // {"age":"40"} Done. becomes {"age":"40"}.
  auto open = text.find('{'), close = text.rfind('}');
  if (open != std::string::npos && close != std::string::npos && open < close)
    text = text.substr(open, close - open + 1);
  auto parsed = parseJsonText(text);
  if (!parsed || !parsed->is_object()) return;
  static constexpr std::string_view kFields[] = {"face_mood", "likes", "tone", "age", "speech_style", "description"};
  Json profile = Json::object();
  // Just these fields are taken over, whatever else the answer holds; a missing or null one
  // becomes "".
  for (auto f : kFields) {
    auto it = parsed->find(std::string(f));
    // A field that is not text is not a profile: storing "" would wipe what the person showed.
    if (it != parsed->end() && !it->is_string() && !it->is_null()) return;
    profile[std::string(f)] = it != parsed->end() && it->is_string() ? it->get<std::string>() : std::string();
  }
  // An answer with neither a description nor a mood says too little to replace the profile.
  if (trimSpace(profile["description"].get<std::string>()).empty() &&
      trimSpace(profile["face_mood"].get<std::string>()).empty())
    return;
  // An age the answer leaves out is carried over from the profile before it.
  if (profile["age"].get<std::string>().empty() && current->contains("age")) profile["age"] = current->at("age");
  npcs::withNPC(person.Key, [&](npcs::NPC& npc) {
    // The choice is made again on the stored record, in profileIn's order, since a full biography
    // may have arrived during the model call.
    if (npc.Bio && hasProfile(npc.Bio->Public)) npc.Bio->Public = profile;
    else if (npc.Quick) npc.Quick->Public = profile;
  });
}

// The first usable role wins; "default" is returned unchecked.
std::string translatorRole() {
  if (ai::roleUsable("UniversalTranslator")) return "UniversalTranslator";
  if (ai::roleUsable("meta")) return "meta";
  return "default";
}

}  // namespace corvane::memory
