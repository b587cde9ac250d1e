/*
 * Sorts occupations into job classes and ties those classes to places on the map. jobKind derives
 * the class, jobFits judges a place against it, and jobVenue looks for the one place an occupation
 * names, comparing names in the reduced form of venueKey. foundWorking and workHere deal with
 * someone seen at work in the game. scheduleFitsJob brings these together, trying the named venue
 * first and the class second. An empty class means that nothing is known, and the checks then let
 * any place pass.
 */
#include "program/persona/jobs.h"

#include <cmath>
#include <vector>

#include "program/gamedata/runtimedata.h"
#include "program/npcs/groups.h"
#include "program/persona/places.h"
#include "program/persona/roles.h"
#include "program/persona/textutil.h"

namespace corvane::persona {
namespace {

struct JobClass {
  const char* name;
  std::vector<std::string_view> words;
};

// The order of the rows matters, because jobKind takes the first row with a hit. "paramedic"
// stands under both emergency and medical and so gives "emergency"; "hotel clerk" gives "hotel"
// before retail's "clerk" is reached.
const std::vector<JobClass>& jobClasses() {
  static const std::vector<JobClass> table = {
      {"emergency",
       {"police", "officer", "firefighter", "fire marshal", "coast guard", "ranger", "navy", "swat", "sheriff",
        "deputy", "dispatcher", "federal agent", "emt", "paramedic"}},
      {"construction",
       {"construction", "laborer", "labourer", "builder", "roofer", "carpenter", "electrician", "plumber", "hvac",
        "landscap", "mason", "welder", "drywall", "contractor", "handyman", "road crew", "concrete", "painter"}},
      {"food",
       {"cook", "chef", "waiter", "waitress", "server", "bartender", "barback", "barista", "dishwasher", "line cook",
        "fast-food", "fast food", "kitchen", "food truck", "busser", "host at"}},
      {"hotel", {"hotel", "housekeep", "concierge", "bellhop", "front desk", "motel", "valet"}},
      {"retail", {"retail", "cashier", "store", "shop", "clerk", "sales associate", "stocker", "boutique"}},
      {"medical", {"nurse", "doctor", "surgeon", "paramedic", "medic", "pharmac", "dental", "hygienist", "clinic"}},
      {"gas", {"gas station", "car wash", "mechanic", "auto shop", "tow"}},
      {"entertainment",
       {"dancer", "stripper", "dj", "psychic", "fortune teller", "promoter", "musician", "club", "casino", "bowling",
        "arcade"}},
      {"office", {"office",      "accountant",   "lawyer",       "attorney", "paralegal",   "insurance",
                  "real estate", "travel agent", "marketing",    "banker",   "bank teller", "teller",
                  "hr ",         "manager",      "it support",   "tech",     "consultant",  "broker",
                  "analyst",     "developer",    "receptionist", "secretary"}},
      {"industrial",
       {"warehouse", "dock", "port", "factory", "plant", "trucker", "forklift", "mill", "farm", "refinery", "logging",
        "mining"}},
      {"security", {"security", "guard", "bouncer", "doorman"}},
      {"beach", {"lifeguard", "surf", "boat", "marina", "fisher", "charter"}},
  };
  return table;
}

std::string withoutSpaces(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

bool nameHas(const std::string& n, std::initializer_list<std::string_view> words) { return containsAny(n, words); }

}  // namespace

std::string jobKind(const npcs::NPC& npc) {
  // The added spaces let a table word that ends in a space, such as "hr ", match at the end of the
  // occupation.
  std::string o = " " + lowerAscii(npc.Occupation) + " ";
  // Tested before the Police flag and the table, so "retired nurse" has no class rather than
  // "medical".
  if (containsAny(o, {"retired", "unemployed", "between jobs", "homeless", "student", "tourist", "gang", "mafia",
                      "cartel", "organized crime", "criminal", "scammer", "hitman", "bookie", "smuggler", "inmate"}))
    return {};
  if (npc.Police) return "emergency";
  for (const auto& c : jobClasses())
    for (auto w : c.words)
      if (contains(o, w)) return c.name;
  // The model name is a fallback for occupations that hit no word. Table words lose their spaces
  // for it, so "gas station" is looked for as "gasstation".
  std::string m = lowerAscii(npc.ModelName);
  if (!m.empty())
    for (const auto& c : jobClasses())
      for (auto w : c.words)
        if (contains(m, withoutSpaces(w))) return c.name;
  return {};
}

bool jobFits(std::string_view k, const Place& place) {
  const std::string& c = place.Category;
  std::string n = lowerAscii(place.Name);
  // No class means no objection to any place.
  if (k.empty()) return true;
  if (k == "gas") return contains(c, "Gas") || nameHas(n, {"auto", "garage", "car wash", "tow", "motor", "tire"});
  if (k == "food") return contains(c, "Food");
  if (k == "beach") return contains(c, "Nature") || nameHas(n, {"beach", "marina", "pier", "dock", "boat", "surf"});
  if (k == "hotel") return contains(c, "Hotel");
  if (k == "office")
    return contains(c, "Business") || contains(c, "Services") ||
           nameHas(n, {"bank", "office", "tower", "plaza", "agency", "realty", "insurance", "law"});
  if (k == "retail") return contains(c, "Shops");
  if (k == "medical") {
    // Names come first because a hospital may be filed under any category. The Emergency category
    // alone is not enough: it also passes for the emergency class, so police, sheriff and fire
    // names are turned away below.
    if (nameHas(n, {"hospital", "clinic", "medical", "pharmacy", "dental", "health", "care"})) return true;
    return contains(c, "Emergency") && !nameHas(n, {"police", "sheriff", "fire"});
  }
  if (k == "security") return !contains(c, "Nature") && !contains(c, "Homes");
  if (k == "emergency") return contains(c, "Emergency");
  if (k == "industrial")
    return contains(c, "Industrial") || contains(c, "Transport") ||
           nameHas(n, {"port", "dock", "warehouse", "farm", "mill"});
  if (k == "construction")
    return contains(c, "Industrial") || nameHas(n, {"construction", "builders", "lumber", "aggregate", "concrete",
                                                    "site", "supply", "hardware", "depot", "yard", "contractor"});
  if (k == "entertainment") return contains(c, "Entertainment") || nameHas(n, {"club", "bar", "lounge", "casino"});
  // A class without a rule above fits everywhere.
  return true;
}

// Reduces a name to lower-case ASCII letters and digits so that different spellings of one venue
// compare equal. The endings are tried in list order and can come off one after another: "Joe's
// Pizza Bar" loses " bar", then " pizza", and gives "joes".
std::string venueKey(std::string_view name) {
  std::string t = lowerAscii(name);
  for (std::string_view ending :
       {" strip club", " club", " restaurant", " bar", " salon", " barbershop", " pizza", " shoes", " bank", " salon"})
    if (t.ends_with(ending)) t.erase(t.size() - ending.size());
  std::string out;
  for (char c : t)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

// Finds the map place an occupation names, the nearest to x, y when several match. "Waitress at
// the Pearl Bar" gives the name "Pearl Bar" and the key "pearl".
std::optional<Place> jobVenue(double x, double y, const npcs::NPC& npc) {
  const std::string& o = npc.Occupation;
  std::string name;
  auto upperFirst = [](std::string_view s) { return !s.empty() && s.front() >= 'A' && s.front() <= 'Z'; };
  // The last " at " is used, so an earlier one stays part of the job title.
  if (std::size_t at = o.rfind(" at "); at != std::string::npos) {
    name = trimmed(o.substr(at + 4));
    if (name.starts_with("the ")) name.erase(0, 4);
    if (name.starts_with("The ")) name.erase(0, 4);
    // A capital marks a proper name: "cook at a diner" names no venue.
    if (!upperFirst(name)) return std::nullopt;
  } else if (o.find(' ') != std::string::npos && upperFirst(o) && o.ends_with("worker")) {
    name = o.ends_with(" worker") ? o.substr(0, o.size() - 7) : o;
  } else {
    return std::nullopt;
  }
  std::string k = venueKey(name);
  // Keys match by prefix in both directions, so very short ones would hit unrelated places. Both
  // sides need at least four characters.
  if (k.size() <= 3) return std::nullopt;
  const Place* best = nullptr;
  double bestDistance = 0;
  for (const auto& p : places()) {
    std::string pk = venueKey(p.Name);
    if (pk.size() <= 3 || !(pk == k || pk.starts_with(k) || k.starts_with(pk))) continue;
    double d = std::hypot(p.X - x, p.Y - y);
    if (!best || d < bestDistance) {
      best = &p;
      bestDistance = d;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

std::pair<std::optional<Ped>, bool> foundWorking(const npcs::NPC& npc) {
  auto world = currentWorld();
  if (!world) return {std::nullopt, false};
  const Ped* ped = world->ped(npc.ID);
  if (!ped) return {std::nullopt, false};
  // The ped is returned even when the answer is no, so a caller can tell "not at work" from "not
  // in the snapshot".
  if (ped->Veh) return {*ped, false};
  if (roleOf(*ped).Work) return {*ped, true};
  std::string group = npcs::groupName(static_cast<std::uint32_t>(ped->Grp));
  if (group == "REL_SERVICE" || group == "REL_CONSTRUCTION") return {*ped, true};
  std::string scenario = lowerAscii(scenarioName(static_cast<std::uint32_t>(ped->Scnt)));
  // Scenario words count only for models whose name starts with "s_"; the role and group tests
  // above apply to any model.
  if (lowerAscii(npc.ModelName).starts_with("s_") &&
      containsAny(scenario, {"hammer", "drill", "construction", "clipboard", "work", "welding", "leaf", "gardener"}))
    return {*ped, true};
  return {*ped, false};
}

Place workHere(std::string_view jobClass, double x, double y) {
  // Homes and Nature are refused even where jobFits allows them, as it does for an empty class.
  // The first place that passes is taken, at most 70 units away.
  for (const auto& [p, d] : nearestPlaces(8, x, y))
    if (d <= 70 && !p->Name.empty() && jobFits(jobClass, *p) && !contains(p->Category, "Homes") &&
        !contains(p->Category, "Nature"))
      return *p;
  Place made;
  made.X = x;
  made.Y = y;
  // scheduleFitsJob recognises such a made-up place by the words "where you were found working",
  // so the two texts must change together.
  made.Name = std::string(jobClass.empty() ? "the place" : "the job site") + " where you were found working (" +
              describeLocation(false, x, y) + ")";
  made.Category = "Industrial & Utilities";
  return made;
}

bool scheduleFitsJob(const npcs::NPC& npc) {
  const Json* schedule = nullptr;
  // A full biography's schedule wins if it has entries; otherwise the quick one is used. With
  // neither there is nothing to contradict the job.
  if (npc.Bio && npc.Bio->Schedule.is_array() && !npc.Bio->Schedule.empty()) schedule = &npc.Bio->Schedule;
  else if (npc.Quick && npc.Quick->Schedule.is_array()) schedule = &npc.Quick->Schedule;
  if (!schedule) return true;
  std::vector<std::string> work;
  for (const auto& e : *schedule) {
    if (!e.is_object()) continue;
    auto cat = e.find("category");
    if (cat == e.end() || !cat->is_string() || *cat != "work") continue;
    auto loc = e.find("locationName");
    // A work entry without a place name is kept as an empty string. It fails the venue check
    // below, because a venue's key is never empty.
    work.push_back(loc != e.end() && loc->is_string() ? loc->get<std::string>() : std::string());
  }
  // The position 0, 0 only settles which of several matching places supplies the key.
  if (auto venue = jobVenue(0, 0, npc)) {
    std::string v = venueKey(venue->Name);
    for (const auto& w : work) {
      std::string k = venueKey(w);
      // A longer name passes: with the venue key "pearl", "Pearl Bar Kitchen" becomes
      // "pearlbarkitchen" and is accepted.
      if (!(k == v || k.starts_with(v))) return false;
    }
    return true;
  }
  std::string c = jobKind(npc);
  if (c.empty()) return true;
  for (const auto& w : work) {
    if (contains(w, "where you were found working")) continue;
    // A name that is not on the map is let through, and of several places with the same name the
    // first one decides.
    for (const auto& p : places())
      if (p.Name == w) {
        if (!jobFits(c, p)) return false;
        break;
      }
  }
  return true;
}

}  // namespace corvane::persona
