/*
 * Turns what a ped model's name, group and type text say about a person into an age range, an
 * occupation, an archetype with trait limits, and lines for a biography prompt. parseModelName
 * supplies the tags most of this rests on. fitToModel and enforceModelJob write into the record,
 * while alignTraits and modelTruth only read it and return new values. A fixed job from the
 * embedded list goes before an occupation guessed from the tags. Varied choices are drawn from
 * npcs::seeded with the person's key and a tag for each purpose, so age, occupation and traits are
 * drawn apart.
 */
#include "program/persona/pedfacts.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "program/assets/embedded.h"
#include "program/base/text.h"
#include "program/npcs/homes.h"
#include "program/persona/pedtype.h"
#include "program/persona/textutil.h"

namespace corvane::persona {
namespace {

// The allowed range of one trait. A min of -999 or a max of 999 leaves that side open, and
// alignTraits tests for exactly these two values.
struct Bound {
  const char* key;
  int min;
  int max;
};
// truth is the sentence put into prompts. bounds name the traits to pull into range, and each row
// in the table below limits one side only.
struct Archetype {
  const char* id;
  const char* truth;
  std::vector<Bound> bounds;
};

// Built on first call and kept until the program ends, so the pointers archetypeById hands out
// stay valid.
const std::vector<Archetype>& archetypes() {
  static const std::vector<Archetype> table = {
      {"gang",
       "They're in a gang: quick to anger with an extremely short fuse, a little crazy, territorial, distrustful, "
       "proud, vengeful; respect is everything and disrespect gets answered. Polite strangers get suspicion, not "
       "warmth.",
       {{"hot_tempered", 55, 999},
        {"aggressive", 50, 999},
        {"confrontational", 50, 999},
        {"crime_loving", 60, 999},
        {"vengeful", 40, 999},
        {"dominant", 30, 999},
        {"thrill_seeker", 30, 999},
        {"reckless_driver", 25, 999},
        {"mischievous", 15, 999},
        {"rebellious", 40, 999},
        {"friendly", -999, -10},
        {"trusting", -999, -40},
        {"respectful", -999, -20},
        {"patient", -999, -45},
        {"empathetic", -999, -20},
        {"proper", -999, -50},
        {"sensitive", -999, 0}}},
      {"tweaker",
       "They're an addict (meth, crack or worse): twitchy, paranoid, erratic, fast-talking or scattered, quick to "
       "anger and quick to beg or hustle; moods swing hard.",
       {{"hot_tempered", 40, 999},
        {"aggressive", 20, 999},
        {"spontaneous", 30, 999},
        {"energetic", 20, 999},
        {"opportunistic", 30, 999},
        {"dishonest", 20, 999},
        {"patient", -999, -40},
        {"trusting", -999, -30},
        {"friendly", -999, 15},
        {"clean", -999, -50},
        {"proper", -999, -60},
        {"methodical", -999, -30},
        {"respectful", -999, 0}}},
      {"vagrant",
       "They live on the street. Most people like them are using (crack, meth, booze): rough, erratic, suspicious, "
       "quick to anger, often hustling for change; a few are just down on their luck.",
       {{"hot_tempered", 25, 999},
        {"aggressive", 0, 999},
        {"alcohol_loving", 20, 999},
        {"opportunistic", 20, 999},
        {"trusting", -999, -20},
        {"friendly", -999, 20},
        {"clean", -999, -40},
        {"proper", -999, -50},
        {"patient", -999, 0},
        {"fashion_conscious", -999, -50},
        {"status_seeking", -999, -20}}},
  };
  return table;
}

// Returns null for an unknown id and for the empty id that archetypeOf gives ordinary people, so
// callers must test the result.
const Archetype* archetypeById(std::string_view id) {
  for (const auto& a : archetypes())
    if (id == a.id) return &a;
  return nullptr;
}

// pick indexes these lists by seed modulo length, so adding, removing or reordering entries
// changes which job a given seed leads to.
constexpr std::array<const char*, 12> kLowJobs = {"works retail",
                                                  "fast-food cashier",
                                                  "line cook",
                                                  "drives for a rideshare app",
                                                  "hotel housekeeper",
                                                  "warehouse picker",
                                                  "construction laborer",
                                                  "security guard",
                                                  "dishwasher",
                                                  "between jobs",
                                                  "car wash attendant",
                                                  "landscaping crew"};
constexpr std::array<const char*, 14> kMidJobs = {"office worker",      "nurse",
                                                  "schoolteacher",      "electrician",
                                                  "store manager",      "real estate agent",
                                                  "insurance adjuster", "dental hygienist",
                                                  "paralegal",          "HVAC technician",
                                                  "accountant",         "IT support tech",
                                                  "pharmacy tech",      "bank teller"};
constexpr std::array<const char*, 10> kHighJobs = {
    "corporate lawyer",   "surgeon",         "investment banker", "real estate developer", "owns a few businesses",
    "marketing director", "plastic surgeon", "yacht broker",      "tech founder",          "private wealth manager"};
constexpr std::array<const char*, 5> kOfficeJobs = {"office worker", "accountant", "sales rep", "HR coordinator",
                                                    "account manager"};

// Maps any seed onto the list by remainder: seed 25 on the 12 low jobs gives index 1, "fast-food
// cashier". The list must not be empty, since N is the divisor.
template <std::size_t N>
std::string pick(const std::array<const char*, N>& list, std::uint32_t s) {
  return list[s % N];
}

// Expects the exact lower-case words parseModelName stores in Wealth. Any other text, including
// none, gives an empty job, which fitToModel takes as "leave the occupation alone".
std::string jobOfWealth(std::string_view wealth, std::uint32_t s) {
  if (wealth == "low") return pick(kLowJobs, s);
  if (wealth == "mid") return pick(kMidJobs, s);
  if (wealth == "high") return pick(kHighJobs, s);
  return {};
}

}  // namespace

// Compares with the very words parseModelName writes into Age, so the two must change together.
// The three bands join without gaps: 18-29, 30-54, 55-82.
std::optional<AgeBand> modelAgeBand(std::string_view modelName) {
  std::string age = parseModelName(modelName).Age;
  if (age == "older") return AgeBand{55, 82, "older (55-82)"};
  if (age == "young") return AgeBand{18, 29, "young adult (18-29)"};
  if (age == "middle-aged") return AgeBand{30, 54, "middle-aged (30-54)"};
  return std::nullopt;
}

std::optional<AgeBand> ageBand(const npcs::NPC& npc) {
  // The age letter in the model name wins over the group: a model tagged young in OLD_MONEY gets
  // 18-29, not 40-80. The group only decides when the name gives no age.
  if (auto band = modelAgeBand(npc.ModelName)) return band;
  std::string g = upper(npc.Group);
  if (g == "OLDER_POP") return AgeBand{50, 80, "older (50-80, the game's OLDER_POP group)"};
  if (g == "OLD_MONEY") return AgeBand{40, 80, "40-80 (the game's OLD_MONEY group)"};
  if (g == "TOURIST_YOUNG") return AgeBand{18, 30, "young adult (18-30, the game's TOURIST_YOUNG group)"};
  if (g == "TOURIST_MID_OLD") return AgeBand{40, 75, "middle-aged to older (40-75, the game's TOURIST_MID_OLD group)"};
  return std::nullopt;
}

// Keeps an age that fits, moves a near miss to the closest edge, and replaces anything further off
// with a seeded age inside the band. For 18-29, ages 16 and 17 become 18, 30 and 31 become 29, and
// 45 becomes 18 plus a remainder of 0 to 11. Without a band the age comes back untouched, even
// when it is zero or negative.
std::int64_t clampAge(std::int64_t age, const npcs::NPC& npc) {
  auto band = ageBand(npc);
  if (!band || (age >= band->Low && age <= band->High)) return age;
  if (age >= 1 && age >= band->Low - 2 && age < band->Low) return band->Low;
  if (age > band->High && age <= band->High + 2) return band->High;
  // The + 1 makes High itself reachable: 29 - 18 + 1 is 12 possible ages.
  return band->Low + static_cast<std::int64_t>(npcs::seeded(npc.Key, "age") %
                                               static_cast<std::uint32_t>(band->High - band->Low + 1));
}

// Tests run from the most telling theme word to the plain wealth tag, and the first match wins.
// The same seed decides the retired and student shares and then the list index: with seed 9 an
// older model whose theme matches nothing is retired, as 9 % 3 is 0, while with seed 7 and low
// wealth it becomes "security guard", index 7 of the low jobs. Empty when neither theme, age nor
// wealth leads to a job.
std::string modelOccupation(const npcs::NPC& npc) {
  ModelParts p = parseModelName(npc.ModelName);
  std::string t = lowerAscii(p.Theme);
  std::uint32_t s = npcs::seeded(npc.Key, "occ");
  if (contains(t, "snowbird")) return "retired, wintering in Vice City";
  if (contains(t, "tourist")) return "tourist on vacation";
  if (containsAny(t, {"vagrant", "homeless", "unstable", "tweaker"})) return "homeless";
  if (contains(t, "retiree")) return "retired";
  // A corporate theme without the high tag, including one with no wealth tag at all, draws from
  // the office list instead of the executive one.
  if (containsAny(t, {"corporate", "bigshot"})) return p.Wealth == "high" ? pick(kHighJobs, s) : pick(kOfficeJobs, s);
  if (containsAny(t, {"sugardaddy", "wealthy", "yacht"})) return pick(kHighJobs, s);
  if (p.Age == "older" && s % 3 == 0) return "retired";
  if (p.Age == "young" && s % 4 == 0 && p.Wealth != "high") return "college student";
  return jobOfWealth(p.Wealth, s);
}

// Each useful line is "model|job", split at the first bar. Blank lines, # lines, lines without a
// bar and lines with no job after it are skipped. Only the ends of the line are trimmed, so blanks
// beside the bar stay in the key or the job. A model listed twice keeps the later job.
std::map<std::string, std::string> parseModelJobs(std::string_view text) {
  std::map<std::string, std::string> jobs;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line =
        trimSpace(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // Stepping past text.size() is what ends the loop after a last line that has no newline; the
    // loop condition still admits start equal to the size, which just yields an empty line.
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
    if (line.empty() || line.front() == '#') continue;
    std::size_t bar = line.find('|');
    if (bar == std::string_view::npos || bar + 1 >= line.size()) continue;
    jobs[lowerAscii(line.substr(0, bar))] = std::string(line.substr(bar + 1));
  }
  return jobs;
}

std::string modelJob(std::string_view modelName) {
  // The static is initialised once, even with several threads calling. If the embedded list can't
  // be found, the map stays empty and no model has a fixed job.
  static const std::map<std::string, std::string> jobs = [] {
    auto list = assets::embeddedFile("persona/model_jobs.txt");
    return list ? parseModelJobs(*list) : std::map<std::string, std::string>{};
  }();
  auto it = jobs.find(lowerAscii(trimSpace(modelName)));
  return it == jobs.end() ? std::string() : it->second;
}

// Writes the model's fixed job into the record and into its biography and quick profile where they
// exist, so the three can't disagree. True means some text changed; false means either that the
// model has no fixed job or that every field already held it.
bool enforceModelJob(npcs::NPC& npc) {
  std::string j = modelJob(npc.ModelName);
  if (j.empty()) return false;
  bool changed = false;
  auto set = [&](std::string& field) {
    if (field != j) {
      field = j;
      changed = true;
    }
  };
  set(npc.Occupation);
  if (npc.Bio) set(npc.Bio->Occupation);
  if (npc.Quick) set(npc.Quick->Occupation);
  // Set even when no text changed, so fitToModel won't later replace the fixed job with a guessed
  // one.
  npc.OccFitted = true;
  return changed;
}

// Fits age first, then occupation. A guessed occupation is written at most once per record and
// never over one that came with a biography or quick profile.
void fitToModel(npcs::NPC& npc) {
  if (npc.ModelName.empty() && npc.Group.empty()) return;
  // Without a band clampAge can return zero or a negative age; the test keeps such a value from
  // being written back.
  if (std::int64_t a = clampAge(npc.Age, npc); a > 0) npc.Age = a;
  // The order matters: enforceModelJob has to run before the other tests, so that a fixed job
  // reaches records that already have a biography or were fitted before. Its false result also
  // covers a job already in place, which is why modelJob is asked as well.
  if (enforceModelJob(npc) || !modelJob(npc.ModelName).empty() || npc.Bio || npc.Quick || npc.OccFitted) return;
  if (std::string occupation = modelOccupation(npc); !occupation.empty()) npc.Occupation = occupation;
  // Marked as fitted even when no occupation was found, so later calls keep whatever the record
  // holds.
  npc.OccFitted = true;
}

std::string workplaceNote(const npcs::NPC& npc) {
  static constexpr std::pair<std::string_view, std::string_view> notes[] = {
      {"cellerica",
       "Cellerica, as you know it from the inside: it has its own Cellerica Center and a mansion, its own staff "
       "(executives, security guards, bartenders, tour guides who show visitors round) and a following: recruits, "
       "devoted members (outsiders call the most hooked ones addicts) and people who live at the mansion. It sells "
       "its own branded athletic wear (crop tops, training shorts, caps). You know it well and have your own "
       "feelings about it; don't invent official facts, figures or leaders' names beyond this - talk about it the "
       "way an insider talks about their own world."}};
  // Both texts are lower-cased before the search, so the words in the table above must be lower
  // case too. Either the model name or the occupation is enough for a match.
  std::string m = lowerAscii(npc.ModelName), o = lowerAscii(npc.Occupation);
  for (const auto& [word, note] : notes)
    if (contains(m, word) || contains(o, word)) return std::string(note);
  return {};
}

// Looks at the group, the theme and the stored type text, testing gang before tweaker before
// vagrant. The order settles overlaps: a tweaker theme gets the occupation "homeless" from
// modelOccupation, yet stays a tweaker because that test comes before the vagrant one. The type
// text of a g_ model reads "gang member", so it matches here as well.
std::string archetypeOf(const npcs::NPC& npc) {
  std::string g = upper(npc.Group), m = lowerAscii(npc.ModelName);
  std::string d = lowerAscii(parseModelName(npc.ModelName).Theme + " " + npc.PedType), o = lowerAscii(npc.Occupation);
  // Police who match a gang sign get no archetype at all; the return ends the search, so the later
  // groups aren't tried for them.
  if (m.starts_with("g_") || g.starts_with("REL_GANG") || g == "REL_PILL_GANG" || g == "REL_BILL_MAFIA" ||
      g == "CRIMINAL" || g == "DEALER" || containsAny(d, {"gang", "cartel", "thug"}))
    return npc.Police ? "" : "gang";
  if (g == "TWEAKERS" || g == "JUNKIES" || containsAny(d, {"tweaker", "junkie", "crackhead", "methhead", "addict"}))
    return "tweaker";
  if (g == "SHABBY_HOMELESS" || containsAny(d, {"vagrant", "homeless", "tramp", "hobo", "unstable", "beggar"}) ||
      o == "homeless")
    return "vagrant";
  return {};
}

std::string archetypeTruth(std::string_view id) {
  const Archetype* a = archetypeById(id);
  return a ? a->truth : "";
}

// Moves only the traits that break a bound and leaves the rest as they are. Traits missing from
// the map are not added, and a null map stays null. Results lie inside their bounds, so running it
// again on them with the same archetype changes nothing.
std::optional<TraitMap> alignTraits(std::optional<TraitMap> traits, const npcs::NPC& npc) {
  const Archetype* a = archetypeById(archetypeOf(npc));
  if (!a || !traits) return traits;
  TraitMap out = *traits;
  for (const auto& b : a->bounds) {
    auto it = out.find(b.key);
    if (it == out.end()) continue;
    std::int64_t v = it->second;
    // An offset of 0 to 20, drawn per person and trait, so that corrected values don't all sit on
    // the limit.
    std::int64_t j = npcs::seeded(npc.Key, std::string("align") + b.key) % 21;
    // The offset goes inward from the broken limit: a gang member's hot_tempered of 10 lands in 55
    // to 75, and a friendly of 40 lands in -30 to -10. The clamp keeps results within -100 to 100
    // if a bound is ever set near the ends.
    if (b.min != -999 && v < b.min) it->second = std::clamp<std::int64_t>(b.min + j, -100, 100);
    else if (b.max != 999 && v > b.max) it->second = std::clamp<std::int64_t>(b.max - j, -100, 100);
  }
  return out;
}

std::string wealthLine(std::string_view wealth) {
  if (wealth == "low") return "low: working poor or broke (minimum-wage jobs, day labor, between jobs, benefits)";
  if (wealth == "mid")
    return "middle class: steady jobs with some training or a desk (office worker, nurse, teacher, tradesman, store "
           "manager, small business owner, cop, mechanic with his own bay). Not minimum wage, not rich";
  if (wealth == "high") return "well off: professionals, executives, business owners, old money, retirees with money";
  return std::string(wealth);
}

// Builds one line per known fact and leaves out those the record can't supply, so the result may
// be empty. Several lines are worded as orders to the model that writes the biography, and the age
// and job lines use the same ageBand and modelJob as fitToModel, which keeps the prompt in step
// with the record.
std::string modelTruth(const npcs::NPC& npc) {
  std::vector<std::string> lines;
  if (!npc.GameName.empty())
    lines.push_back("The game names them: " + npc.GameName + ". That is their real name; don't give them another.");
  if (std::string truth = archetypeTruth(archetypeOf(npc)); !truth.empty()) lines.push_back(truth);
  if (!npc.PedType.empty())
    lines.push_back("What the game made them (its ped model; this outranks everything else): " + npc.PedType);
  if (std::string j = modelJob(npc.ModelName); !j.empty())
    lines.push_back("Their job, fixed by the game's model: " + j +
                    ". This IS their occupation: write it exactly so and never give them a different job.");
  if (auto band = ageBand(npc))
    lines.push_back("Age band from the model: " + band->Text + ". Their age must be inside it.");
  // The wealth tag is checked first because wealthLine would return an empty word as it is,
  // leaving a line with no content.
  if (std::string w = parseModelName(npc.ModelName).Wealth; !w.empty())
    lines.push_back("Money from the model: " + wealthLine(w));
  std::string visitor = npcs::visitorKind(npc);
  if (visitor == "snowbird") lines.push_back("They're a snowbird: a retiree from up north, here for the winter.");
  else if (visitor == "tourist" || visitor == "international")
    lines.push_back("They're a tourist: from out of town, staying at a hotel.");
  return join(lines, "\n");
}

}  // namespace corvane::persona
