/*
 * Scores how sociable a place, a posture and a job are, and carries the result into a person's
 * traits and prompt text. noteFirstSeen runs once per person, adds the scenario's score to the
 * place's and stores the sum in the record. socialness combines that sum with workSocial.
 * socialSeed, socialFloor and firstSeenText read the stored fields, so a sighting has to be noted
 * before they can reflect it. placeKind answers from a cache shared by all tasks behind its own
 * mutex.
 */
#include "program/persona/places.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "program/base/program.h"
#include "program/gamedata/data.h"
#include "program/gamedata/runtimedata.h"
#include "program/persona/textutil.h"

namespace corvane::persona {

// The place-kind cache of a program (a part).
struct PlaceKindCache {
  std::mutex mutex;  // guards cells
  // Keyed by x cell, y cell and interior, so indoors and outdoors at one spot are kept apart. The
  // first point asked about in a cell decides the answer for the whole cell.
  std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, PlaceKind> cells;
};

namespace {

// Checked before an insert with a strict comparison, so the map can reach 20001 entries before it
// is emptied.
constexpr std::size_t kCacheLimit = 20000;

// Words looked for in scenario names, with positive values for sociable postures and negative ones
// for withdrawn. The order matters to postureSocial when no positive word matches.
const std::vector<std::pair<std::string_view, int>>& postureWords() {
  static const std::vector<std::pair<std::string_view, int>> words = {
      {"makeitrain", 3}, {"twerk", 3},       {"dance", 3},    {"dancing", 3},     {"party", 3},   {"club", 2},
      {"strip", 2},      {"pole", 2},        {"cheer", 2},    {"flirt", 3},       {"hangout", 2}, {"hang out", 2},
      {"drink", 1},      {"beer", 1},        {"cocktail", 1}, {"toast", 2},       {"selfie", 1},  {"music", 1},
      {"guitar", 1},     {"bongo", 1},       {"musician", 1}, {"chat", 1},        {"smoke", 0},   {"beg", -1},
      {"sleep", -2},     {"passed out", -2}, {"read", -1},    {"sit ground", -1}, {"tweak", -1}};
  return words;
}

// The work places of the usual day (the full biography's when it has entries, else the quick one's).
std::vector<std::string> workLocations(const npcs::NPC& npc) {
  const Json* schedule = nullptr;
  // A full biography whose schedule is empty or not an array does not block the quick one.
  if (npc.Bio && npc.Bio->Schedule.is_array() && !npc.Bio->Schedule.empty()) schedule = &npc.Bio->Schedule;
  else if (npc.Quick && npc.Quick->Schedule.is_array()) schedule = &npc.Quick->Schedule;
  std::vector<std::string> out;
  if (!schedule) return out;
  for (const auto& entry : *schedule) {
    if (!entry.is_object()) continue;
    auto cat = entry.find("category");
    auto loc = entry.find("locationName");
    if (cat == entry.end() || !cat->is_string() || lowerAscii(cat->get<std::string>()) != "work") continue;
    // A work entry without a place name still adds an empty string, which placeSocial scores 0, so
    // it cannot make the job social.
    out.push_back(loc != entry.end() && loc->is_string() ? loc->get<std::string>() : std::string());
  }
  return out;
}

}  // namespace

std::vector<std::pair<const Place*, double>> nearestPlaces(std::size_t n, double x, double y,
                                                           const std::function<bool(const Place&)>& keep) {
  // The results point into the list that places() returns and hold only as long as that list does.
  std::vector<std::pair<const Place*, double>> all;
  for (const auto& p : places())
    if (!keep || keep(p)) all.emplace_back(&p, std::hypot(p.X - x, p.Y - y));
  // Only the first n are ordered; equal distances keep list order (the pointers follow it).
  auto closer = [](const auto& a, const auto& b) {
    return a.second < b.second || (a.second == b.second && a.first < b.first);
  };
  // partial_sort needs its middle inside the range, so n is cut to the number of matches, which
  // may be zero.
  std::size_t keepCount = std::min(n, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keepCount), all.end(), closer);
  all.resize(keepCount);
  return all;
}

// Takes the nearest place of a listed category and classifies it by category first, then by words
// in its name.
PlaceKind placeKind(std::int64_t interior, double x, double y) {
  auto& cache = part<PlaceKindCache>();
  // floor rather than a plain cast keeps the cells even across zero: x = -3 falls in cell -1 and x
  // = 3 in cell 0, where a cast would put both in 0.
  auto cell =
      std::tuple{static_cast<std::int64_t>(std::floor(x / 8)), static_cast<std::int64_t>(std::floor(y / 8)), interior};
  {
    // The lock is released before the search. Two tasks that miss the same cell may both work it
    // out, and the later store wins.
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.cells.find(cell); it != cache.cells.end()) return it->second;
  }
  PlaceKind result;
  auto near = nearestPlaces(1, x, y, [](const Place& p) {
    return containsAny(p.Category, {"Business", "Food", "Shop", "Entertainment", "Service", "Emergency", "Hotel"});
  });
  // Beyond 35 m the place does not count: the name stays empty and only being in an interior gives
  // a kind.
  if (near.empty() || near[0].second > 35) {
    if (interior != 0) result.Kind = "indoors";
  } else {
    const Place& p = *near[0].first;
    const std::string& c = p.Category;
    // The category follows the name after a space, so "law " also matches a name that ends in
    // "Law" but not one with "lawn".
    std::string s = lowerAscii(p.Name) + " " + lowerAscii(p.Category);
    // Set even when no rule below gives a kind, as placeSocial can still score the name.
    result.Name = p.Name;
    // The order settles overlaps. Emergency places are quiet whatever their name, food and
    // entertainment are social unless they look like a museum, library or church, and for the rest
    // quiet words are tried before social ones.
    if (contains(c, "Emergency")) result.Kind = "quiet";
    else if (contains(c, "Food") || contains(c, "Entertainment"))
      result.Kind = containsAny(s, {"museum", "library", "church"}) ? "quiet" : "social";
    else if (containsAny(s, {"bank",     "atm",       "credit union", "court",    "library",  "church",
                             "chapel",   "cathedral", "funeral",      "hospital", "clinic",   "police",
                             "sheriff",  "office",    "insurance",    "law ",     "attorney", "dentist",
                             "pharmacy", "museum",    "post office",  "dmv"}))
      result.Kind = "quiet";
    else if (containsAny(
                 s, {"bar",    "club",   "lounge",     "pub",        "tavern", "nightclub", "strip",     "casino",
                     "party",  "beach",  "pool",       "restaurant", "diner",  "cafe",      "caf\u00e9", "coffee",
                     "grill",  "taco",   "burger",     "pizza",      "food",   "salon",     "barber",    "nail",
                     "spa",    "gym",    "arcade",     "bowling",    "skate",  "park",      "pier",      "boardwalk",
                     "liquor", "tattoo", "laundromat", "mall",       "market"}))
      result.Kind = "social";
    else if (interior != 0) result.Kind = "indoors";
  }
  std::lock_guard lock(cache.mutex);
  if (cache.cells.size() > kCacheLimit) cache.cells.clear();
  cache.cells[cell] = result;
  return result;
}

void clearPlaceKinds() {
  auto& cache = part<PlaceKindCache>();
  std::lock_guard lock(cache.mutex);
  cache.cells.clear();
}

// A positive word beats the others and the highest one stands: "drink" (1) with "sleep" (-2) gives
// 1. While the score is zero or below, any different value replaces it, so the last such match in
// the list decides. No match gives 0.
int postureSocial(std::string_view activity) {
  std::string t = lowerAscii(activity);
  if (t.empty()) return 0;
  bool found = false;
  int score = 0;
  for (const auto& [word, value] : postureWords()) {
    if (!contains(t, word)) continue;
    if (!found) {
      score = value;
      found = true;
    } else if (value > score || (score <= 0 && value < score)) {
      score = value;
    }
  }
  return score;
}

// Maps the posture score to a talk factor: 3 gives 2.2, 1 and 2 give 1.4, 0 gives 1 and anything
// negative 0.6.
double postureChatter(const Ped& ped) {
  int s = postureSocial(scenarioName(static_cast<std::uint32_t>(ped.Scnt)));
  if (s > 2) return 2.2;
  if (s >= 1) return 1.4;
  if (s < 0) return 0.6;
  return 1;
}

int placeSocial(std::string_view placeName, std::string_view kind) {
  std::string t = lowerAscii(placeName);
  // Other characters become spaces, and the ends are padded below, so a word can be matched whole:
  // "bar" is found in "Joe's Bar!" but not in "Barber".
  for (char& c : t)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = ' ';
  t = " " + t + " ";
  for (std::string_view w :
       {"bar", "club", "lounge", "pub", "tavern", "nightclub", "strip", "casino", "party", "cantina", "saloon",
        "jack of hearts", "cabaret", "brewery", "beer", "cocktail", "hookah", "karaoke", "disco"}) {
    std::string word(w);
    // A match in the name, plain or with an added s, outranks the kind, so a bar in a quiet place
    // still scores 2.
    if (contains(t, " " + word + " ") || contains(t, " " + word + "s ")) return 2;
  }
  if (kind == "quiet") return -1;
  if (kind == "social") return 1;
  return 0;
}

std::int64_t interiorOf(const Ped& ped) { return ped.Int && *ped.Int >= 1 ? *ped.Int : 0; }

void noteFirstSeen(npcs::NPC& npc, const npcs::PedFacts& ped) {
  // Someone in a vehicle is left unmarked, so a later sighting on foot can still be noted. A
  // person who already has traits is skipped.
  if (npc.FirstNoted || !npc.TraitVals.empty() || ped.Veh) return;
  npc.FirstNoted = true;
  npc.FirstDoing = scenarioName(static_cast<std::uint32_t>(ped.Scnt));
  std::int64_t in = ped.Int && *ped.Int >= 1 ? *ped.Int : 0;
  // Takes the cache lock while the caller holds the store lock, so the cache lock is the inner of
  // the two.
  PlaceKind kind = placeKind(in, ped.X, ped.Y);
  npc.FirstPlace = kind.Name;
  // The sum can run from -3 to 5. Dancing (3) in a nightclub (2) makes 5 and is stored as 4.
  npc.FirstSocial = std::clamp(postureSocial(npc.FirstDoing) + placeSocial(kind.Name, kind.Kind), -2, 4);
}

bool workSocial(const npcs::NPC& npc) {
  // With an empty kind the score can only be 2 or 0, so the place name alone decides.
  for (const auto& location : workLocations(npc))
    if (placeSocial(location, "") > 1) return true;
  return containsAny(lowerAscii(npc.Occupation), {"bartend", "waitress", "waiter", "server", "dancer", "stripper",
                                                  "promoter", "dj", "hostess", "bouncer", "barista", "bottle girl"});
}

int socialness(const npcs::NPC& npc) {
  // A social job adds 2: a first sighting of 4 makes 6 and is cut to 5, while -1 becomes 1.
  return std::clamp(static_cast<int>(npc.FirstSocial) + (workSocial(npc) ? 2 : 0), 0, 5);
}

// Hands trait shifts to the callback in proportion to the first sighting, so a negative one lowers
// traits: -2 gives friendly -20 and talkative -28. The job's shifts come as separate calls, so one
// trait may be adjusted twice.
void socialSeed(const std::function<void(const std::string& key, std::int64_t amount)>& adjust, const npcs::NPC& npc) {
  std::int64_t f = npc.FirstSocial;
  if (f != 0) {
    adjust("friendly", 10 * f);
    adjust("talkative", 14 * f);
    adjust("extroverted", 14 * f);
    adjust("trusting", 4 * f);
    // These traits are raised by a sociable sighting but not lowered by a withdrawn one.
    if (f > 0) {
      adjust("party_loving", 12 * f);
      adjust("energetic", 8 * f);
      adjust("humorous", 5 * f);
      // Looks at the posture alone, so a lively place cannot bring these on without a posture
      // scoring 3.
      if (postureSocial(npc.FirstDoing) > 2) {
        adjust("flirtatious", 15);
        adjust("attention_seeking", 15);
        adjust("spontaneous", 15);
      }
    }
  }
  if (workSocial(npc)) {
    adjust("talkative", 20);
    adjust("extroverted", 15);
    adjust("friendly", 15);
  }
}

// Raises traits in place and returns the same map. For a socialness of 5 the floors are 60 for
// friendly and 75 for the other two.
TraitMap& socialFloor(TraitMap& traits, const npcs::NPC& npc) {
  int s = socialness(npc);
  if (s < 2) return traits;
  auto floor = [&](const std::string& key, std::int64_t value) {
    value = std::min<std::int64_t>(value, 85);
    // The lookup adds a trait that is not there yet. The maximum then keeps any higher value
    // already set.
    auto& v = traits[key];
    v = std::max(v, value);
  };
  floor("friendly", 10 * s + 10);
  floor("talkative", 12 * s + 15);
  floor("extroverted", 12 * s + 15);
  // Tests the sighting itself, so a social job does not make someone party-loving.
  if (npc.FirstSocial >= 3) floor("party_loving", 50);
  return traits;
}

std::string firstSeenText(const npcs::NPC& npc) {
  std::vector<std::string> parts;
  if (!npc.FirstDoing.empty()) parts.push_back("doing \"" + npc.FirstDoing + "\"");
  if (!npc.FirstPlace.empty()) parts.push_back("at " + npc.FirstPlace);
  // With neither a posture nor a place the text is empty, even for someone with a social job.
  if (parts.empty()) return {};
  std::string text = "When first seen they were " + join(parts, ", ") + ".";
  // The withdrawn sentence needs a socialness below 2. A sighting of -1 with a social job comes to
  // 1, so it gets that sentence and the work sentence as well.
  int s = socialness(npc);
  if (s > 2) text += " That says they're out to be social: very friendly, talkative, extroverted and easy to approach.";
  else if (s == 2) text += " That's a social setting: they're more talkative and open with strangers than most.";
  else if (npc.FirstSocial < 0) text += " That's a quiet or withdrawn setting.";
  if (workSocial(npc)) text += " They work somewhere social, so they're used to chatting with strangers all day.";
  return text;
}

}  // namespace corvane::persona
