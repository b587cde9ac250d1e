/*
 * Works out where an NPC could live or stay and offers a ranked, labelled list of addresses.
 * addressOptionsIn drives most of it: wealthOf and visitorKind classify the person from model
 * name, occupation and cash, places become candidate homes or rooms with a score, and the list is
 * sorted, cut and labelled. addressOptionsText prints that list and pickAddress maps a chosen
 * label back to an address, so both need the same labelled options. Unit numbers and made-up
 * birthdays are derived from seeds that include the NPC's key. Separate helpers settle a birth
 * date, decode a stored address and set a waypoint.
 */
#include "program/npcs/homes.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/localtime.h"
#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/persona_port.h"

namespace corvane::npcs {
namespace {

// The patterns, compiled once.
struct Patterns {
  // Tested ahead of high and low, so "unemployed drifter" counts as none although "unemployed"
  // alone is low.
  Regex none{"(?i)homeless|panhandl|vagrant|drifter|unhoused"};
  Regex high{
      "(?i)lawyer|doctor|surgeon|ceo|executive|investor|real estate|banker|influencer|owner|developer|yacht|broker"};
  Regex low{"(?i)cashier|clerk|janitor|dishwasher|busser|cleaner|day labor|picker|fry cook|unemployed|scrap"};
  Regex tourist{"(?i)tourist|vacation|on holiday|visiting|snowbird|spring break"};
  Regex notLodging{
      "(?i)(pharmacy|cuisine|boardwalk|caf[e\u00c0-\u00ff]|restaurant|\\bbar\\b|grill|sign|store|shop|club|dreams)"};
  Regex lodging{"(?i)\\b(hotel|resort|suites|inn|lodge|motel|guest ?house|hostel|motor court|bungalows|villas)\\b"};
  Regex motel{"(?i)\\b(motel|inn|motor court|guest ?house|hostel|lodge)\\b"};
  Regex notHome{"(?i)('s (house|residence|mansion|trailer)|mansion|estate|watch ?tower|lighthouse|warehouse|guardhouse|"
                "tackle|\\?|paper company|\"|^big house$|^in house$)"};
  // Needs a known street ending, with an optional quadrant in front: "NW 7th St" fits, "Vice
  // Beach" doesn't.
  Regex street{"(?i)^(?:[NS][EW] )?[\\w .'-]+? (?:St|Ave|Avenue|Street|Rd|Road|Dr|Drive|Blvd|Boulevard|Ct|Court|Way|Ln|"
               "Lane|Cir|Pl|Ter|Hwy|Pkwy)$"};
  Regex houseNumber{"^\\d+ "};
};
const Patterns& patterns() {
  static const Patterns p;
  return p;
}

const std::unordered_map<std::string_view, std::string_view>& districtWealth() {
  static const std::unordered_map<std::string_view, std::string_view> table{
      {"Starfish Island", "high"}, {"Tequesta Retreat", "high"},
      {"Peacock Estates", "high"}, {"Capri", "high"},
      {"Oldby Island", "high"},    {"Washington Beach", "high"},
      {"Key Lento", "low"},        {"Bayside", "high"},
      {"Downtown", "high"},        {"Decor District", "mid"},
      {"Ocean Beach", "mid"},      {"Tequesta", "mid"},
      {"Peacock Bay", "mid"},      {"Belville", "high"},
      {"Little Cuba", "low"},      {"Crosstown", "low"},
      {"Rockridge", "low"},        {"Salton", "low"},
      {"Southside", "low"},        {"Port Gellhorn", "low"},
      {"Hamlet", "low"},           {"Lummox County", "low"},
      {"Kelly County", "low"},     {"Mariana County", "low"},
      {"Moreau", "low"},           {"Little Hardin Island", "mid"}};
  return table;
}

bool apartmentDistrict(std::string_view district) {
  return district == "Ocean Beach" || district == "Washington Beach" || district == "Downtown" ||
         district == "Bayside" || district == "Decor District";
}

// Parts are trimmed and compared whole, so "closed" is found in "nickname, closed" but not in
// "enclosed".
bool hasFlag(std::string_view flags, std::string_view word) {
  while (!flags.empty()) {
    auto comma = flags.find(',');
    if (trimSpace(flags.substr(0, comma)) == word) return true;
    if (comma == std::string_view::npos) break;
    flags.remove_prefix(comma + 1);
  }
  return false;
}

bool skipped(const Place& place) {
  for (std::string_view flag : {"may-not-exist", "demolished", "under-construction", "closed", "nickname"})
    if (hasFlag(place.Flags, flag)) return true;
  return false;
}

// The first part of the place's area that reads as a street, or empty.
std::string streetOf(std::string_view area) {
  while (true) {
    auto comma = area.find(',');
    std::string part(trimSpace(area.substr(0, comma)));
    // Cuts a crossing down to its first street: "Ocean Dr & 5th St" becomes "Ocean Dr". Searching
    // from index 1 means the cut never leaves an empty part.
    if (auto amp = part.find(" & ", 1); amp != std::string::npos) part.resize(amp);
    if (!part.empty() && patterns().street.fullMatch(part)) return part;
    if (comma == std::string_view::npos) return {};
    area.remove_prefix(comma + 1);
  }
}

std::string withoutSuffix(std::string text, std::string_view suffix) {
  if (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
  return text;
}

AddrOption makeOption(const Address& addr, double score, std::string why) {
  AddrOption option;
  option.Addr = addr;
  option.Score = score;
  option.Why = std::move(why);
  return option;
}

// Labels follow the current order, so this has to run after the last sort and cut; A1 is then the
// best score.
void label(std::vector<AddrOption>& options) {
  for (std::size_t i = 0; i < options.size(); ++i) options[i].ID = fmt::format("A{}", i + 1);
}

void sortByScore(std::vector<AddrOption>& options) {
  std::ranges::stable_sort(options, [](const AddrOption& a, const AddrOption& b) { return a.Score > b.Score; });
}

// Base score of a visitor's room. A high band gets 4 for a hotel in a high district, 2 for one
// elsewhere and 0 for a motel. A low band gets 4 for a motel, 2 for a hotel and 0 for a hotel in a
// high district.
double visitorRoomBase(std::string_view band, std::string_view district, bool motel) {
  if (band == "high") return motel ? 0 : (district == "high" ? 4 : 2);
  if (band == "mid") return motel ? (district == "low" ? 2 : 4) : 4;
  return motel ? 4 : (district == "high" ? 0 : 2);
}

int currentYear() {
  auto t = std::chrono::system_clock::to_time_t(clock().now());
  int year = platform::localTime(t).tm_year;
  return year == 0 ? 1970 : year + 1900;
}

}  // namespace

std::optional<Address> storedAddress(const Json& stored) {
  Address address;
  if (!stored.is_object() || !decodeInto(stored, address)) return std::nullopt;
  return address;
}

// Splits the lower-cased name at underscores: "a_m_y_tourist_low_01" gives FirstWord "tourist" and
// Wealth "low", the trailing number being stepped over. Fewer than three parts leave both empty,
// which also keeps the access to parts[2] in range.
ModelNameParts modelNameParts(std::string_view modelName) {
  std::vector<std::string> parts;
  std::string name = lowerAscii(modelName);
  std::size_t from = 0;
  while (true) {
    auto at = name.find('_', from);
    parts.push_back(name.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  ModelNameParts out;
  if (parts.size() < 3) return out;
  std::size_t i = parts[2].size() <= 2 ? 3 : 2;  // the age band (one letter) or a two-letter part
  for (; i < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == "mixed") continue;
    out.FirstWord = parts[i];
    break;
  }
  auto last = parts.size() - 1;
  if (last > 2 && !parts[last].empty() &&
      std::ranges::all_of(parts[last], [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    --last;
  if (last > 2 && (parts[last] == "low" || parts[last] == "mid" || parts[last] == "high")) out.Wealth = parts[last];
  return out;
}

// The model's band outranks the occupation, which is read only when the model name has no band. An
// occupation that fits no pattern, or an empty one, counts as mid.
std::string wealthOf(const NPC& npc, std::int64_t cash) {
  auto model = modelNameParts(npc.ModelName);
  std::string band;
  if (!model.Wealth.empty()) {
    band = (model.FirstWord == "vagrant" || model.FirstWord == "homeless") ? "none" : model.Wealth;
  } else {
    const auto& p = patterns();
    std::string job = lowerAscii(npc.Occupation);
    if (p.none.find(job)) band = "none";
    else if (p.high.find(job)) band = "high";
    else if (p.low.find(job)) band = "low";
    else band = "mid";
  }
  // Cash lifts low to mid and nothing else: a cashier with 2000 stays low, with 2001 becomes mid,
  // while none stays none whatever they carry.
  if (cash > 2000 && band == "low") band = "mid";
  return band;
}

// Empty means a resident. Only the model word can give "snowbird"; an occupation of "snowbird"
// comes back as "tourist", which changes the odds of a seasonal rental later.
std::string visitorKind(const NPC& npc) {
  std::string word = modelNameParts(npc.ModelName).FirstWord;
  if (word.find("snowbird") != std::string::npos) return "snowbird";
  if (word.find("international") != std::string::npos) return "international";
  if (word.find("tourist") != std::string::npos) return "tourist";
  if (patterns().tourist.find(npc.Occupation)) return "tourist";
  return {};
}

bool isLodging(const Place& place) {
  if (place.Category != "Hotels & Motels" || hasFlag(place.Flags, "runtime")) return false;
  if (patterns().notLodging.find(place.Name)) return false;
  return patterns().lodging.find(place.Name) || place.Area.find("Shore Dr") != std::string::npos;
}

std::vector<AddrOption> addressOptions(std::int64_t cash, double x, double y, const NPC& npc) {
  return addressOptionsIn(places(), cash, x, y, npc);
}

// A residential place can give two options, one for the building and one for its street; lodging
// gives at most one. Residents also get a sleeping-rough option, so their list is never empty,
// while a visitor's can be.
std::vector<AddrOption> addressOptionsIn(std::span<const Place> list, std::int64_t cash, double x, double y,
                                         const NPC& npc) {
  const auto& p = patterns();
  std::string band = wealthOf(npc, cash);
  std::string kind = visitorKind(npc);
  bool visitor = !kind.empty();
  if (visitor && band == "none") band = "low";
  std::vector<AddrOption> options;
  std::set<std::string> streets;
  for (const Place& place : list) {
    if (skipped(place)) continue;
    // A position of exactly 0, 0 is read as unknown: each place then counts as 1500 away, and
    // distance plays no part in the ranking.
    double d = (x == 0 && y == 0) ? 1500 : std::hypot(place.X - x, place.Y - y);
    // Falls from 3 on the spot to 1.5 at a distance of 1500 and 0.75 at 4500.
    double nearness = 3 / (d / 1500 + 1);
    auto found = districtWealth().find(place.District);
    std::string district(found == districtWealth().end() ? "mid" : found->second);
    // 3 for the same band, 1.5 when either side is mid, 0 for low against high. A band of none
    // gets 1.5 in mid districts and 0 in the others.
    double match = district == band ? 3 : (band == "mid" || district == "mid") ? 1.5 : 0;
    std::string street = streetOf(place.Area);
    std::uint32_t s = seeded(npc.Key + place.Name, "addr");
    Address base;
    base.Street = street;
    base.District = place.District;
    base.X = place.X, base.Y = place.Y, base.Z = place.Z;
    base.Wealth = band;
    std::string name = lowerAscii(place.Name);
    bool residential = place.Category == "Homes & Apartments" && !p.notHome.find(place.Name);
    if (residential) {
      Address home = base;
      home.Building = place.Name;
      if (name.find("trailer") != std::string::npos) {
        home.Kind = "trailer";
        home.Text = fmt::format("Lot {}, {}, {}", s % 40 + 1, place.Name, place.District);
        if (band == "low") match += 1;
      } else if (name.find("cabin") != std::string::npos) {
        home.Kind = "cabin";
        home.Text = fmt::format("{}, {}", place.Name, place.Area.empty() ? place.District : place.Area);
      } else if (p.houseNumber.find(place.Name)) {
        home.Kind = "apartment";
        // Number and letter use different bits of s. With s = 100 the number is 100 % 18 + 1 = 11
        // and the letter is 'A' + 3, so "Unit 11D".
        home.Text = fmt::format("Unit {}{}, {}, {}", s % 18 + 1, static_cast<char>('A' + ((s >> 5) % 6)), place.Name,
                                place.District);
      } else {
        home.Kind = "apartment";
        // The inner call drops the city first, so an area ending in ", Vice Beach, Vice City"
        // loses both; the other way round only the city would go.
        std::string area = withoutSuffix(withoutSuffix(place.Area, ", Vice City"), ", Vice Beach");
        home.Text = fmt::format("Apt {}{}, {}, {}", s % 30 + 1, static_cast<char>('A' + ((s >> 5) % 8)), place.Name,
                                area.empty() ? place.District : area);
      }
      options.push_back(makeOption(home, match + nearness, district + "-end " + home.Kind));
    } else if (isLodging(place)) {
      bool motel = p.motel.find(place.Name) && name.find("hotel") == std::string::npos;
      Address room = base;
      room.Building = place.Name;
      if (visitor) {
        room.Kind = motel ? "motel" : "hotel";
        room.Visitor = true;
        room.Text = fmt::format("Room {}, {}, {}", s % 900 + 100, place.Name, place.District);
        double score = visitorRoomBase(band, district, motel) + nearness;
        if (place.Area.find("Vice Beach") != std::string::npos || place.District.find("Beach") != std::string::npos)
          score += 1;
        options.push_back(makeOption(room, score, "visitor's " + room.Kind + " (staying here; home is out of town)"));
      } else if (motel && (band == "low" || band == "none")) {
        room.Kind = "motel";
        room.Text = fmt::format("Room {}, {}, {}", s % 40 + 1, place.Name, place.District);
        options.push_back(makeOption(room, 2.5 + nearness, "long-stay motel room, paid by the week"));
      }
    }
    // The insert stands last so that only a residential place with a street claims the key. The
    // first such place in list order provides the street's single option.
    if (!street.empty() && residential && streets.insert(street + "|" + place.District).second) {
      Address house = base;
      house.Building = place.Name;
      if (apartmentDistrict(place.District)) {
        house.Kind = "apartment";
        house.Text = fmt::format("Unit {}, {} {}, {}", s % 12 + 1, (s / 16) % 2900 + 100, street, place.District);
      } else {
        house.Kind = "house";
        house.Text = fmt::format("{} {}, {}", s % 2900 + 100, street, place.District);
      }
      options.push_back(
          makeOption(house, match + nearness - 0.3, district + "-end residential street, near " + place.Name));
    }
  }
  sortByScore(options);
  if (visitor) {
    std::uint32_t v = seeded(npc.Key, "visitor");
    // An even v makes a snowbird seasonal, a multiple of 5 a tourist; an international visitor
    // never is.
    bool seasonal = (kind == "snowbird" && v % 2 == 0) || (kind == "tourist" && v % 5 == 0);
    std::vector<AddrOption> staying;
    for (const auto& option : options) {
      if (option.Addr.Visitor) {
        staying.push_back(option);
      } else if (seasonal && option.Addr.Kind == "apartment") {
        staying.push_back(option);
        staying.back().Why += " (rented for the season: they still have a home out of town)";
      }
    }
    // The filtered list is still in score order. When it is empty, the visitor keeps the ordinary
    // homes instead.
    if (!staying.empty()) options = std::move(staying);
  }
  // Cut after sorting, so the weakest go, and before the sleeping-rough option is added, so that
  // one can't be lost.
  if (options.size() > 7) options.resize(7);
  if (visitor) {
    label(options);
    return options;
  }
  Address rough;
  rough.Kind = "homeless";
  rough.X = x, rough.Y = y;
  rough.Homeless = true;
  rough.Wealth = band;
  rough.Text = "No fixed address: sleeps rough around where they were met";
  const Place* nearest = nullptr;
  double best = 0;
  for (const Place& place : list) {
    if (place.Category != "Nature & Landmarks" && place.Category != "Transport" &&
        place.Category != "Entertainment & Leisure")
      continue;
    double d = std::hypot(place.X - x, place.Y - y);
    if (!nearest || d < best) nearest = &place, best = d;
  }
  if (nearest) {
    rough.Building = nearest->Name;
    rough.District = nearest->District;
    rough.X = nearest->X, rough.Y = nearest->Y, rough.Z = nearest->Z;
    rough.Text = "No fixed address: sleeps rough around " + nearest->Name + ", " + nearest->District;
  }
  // For a band of none, 10 beats the other scores, which reach 5.5 at most (a motel room at
  // distance 0), so this becomes A1. With 0 it falls behind the homes and rooms; only a street
  // option with match 0 and more than 13500 away can rank lower.
  options.push_back(makeOption(rough, band == "none" ? 10.0 : 0.0, "homeless"));
  sortByScore(options);
  label(options);
  return options;
}

std::string addressOptionsText(const std::vector<AddrOption>& options) {
  std::string out;
  if (!options.empty() && options.front().Addr.Visitor)
    out = "They're a visitor (the game made them a tourist): they don't live in Vice City or Leonida. These are where "
          "they're staying. Give them a real hometown out of state or abroad and say in the background why they're "
          "here and for how long.\n";
  for (const auto& option : options) out += fmt::format("- {}: {} ({})\n", option.ID, option.Addr.Text, option.Why);
  return out;
}

// The id is trimmed and upper-cased, so " a2 " finds A2. An id that matches no label falls back to
// the first option, the best-scored one in a list from addressOptionsIn.
std::optional<Address> pickAddress(const std::vector<AddrOption>& options, std::string_view id) {
  if (options.empty()) return std::nullopt;
  std::string wanted(trimSpace(id));
  for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& option : options)
    if (option.ID == wanted) return option.Addr;
  return options.front().Addr;
}

std::string dobFor(std::string_view modelDate, const NPC& npc) {
  auto clampAge = [&](std::int64_t age) { return portOf<PersonaPort>()->clampAge(npc, age); };
  int year = currentYear();
  std::string date(trimSpace(modelDate));
  int y = 0, m = 0, d = 0;
  static const Regex form{"(\\d{4})-(\\d{2})-(\\d{2})"};
  if (auto parts = form.fullMatch(date)) {
    y = std::stoi(parts->str(1)), m = std::stoi(parts->str(2)), d = std::stoi(parts->str(3));
    std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
    std::int64_t age = year - y;
    // Age is the plain difference of years, ignoring month and day. ymd.ok() rejects dates such as
    // 1990-02-30. An npc.Age of 0 means there is no age to compare with; otherwise six years
    // either way are allowed. A rejected date falls through to the stored DOB, then to a made-up
    // one.
    if (ymd.ok() && age >= 16 && age <= 100 && (npc.Age == 0 || std::abs(npc.Age - age) <= 6) && clampAge(age) == age)
      return fmt::format("{:04d}-{:02d}-{:02d}", y, m, d);
  }
  if (!npc.DOB.empty()) return npc.DOB;
  std::int64_t c = clampAge(npc.Age);
  if (c <= 0) c = 30;
  std::uint32_t s = seeded(npc.Key, "dob");
  // Days stop at 28, so the date exists in every month. With s = 100 the month is 100 % 12 + 1 = 5
  // and the day 6 % 28 + 1 = 7.
  return fmt::format("{:04d}-{:02d}-{:02d}", year - c, s % 12 + 1, (s >> 4) % 28 + 1);
}

Result<void> setWaypoint(double x, double y, double z) {
  auto reply = request([&](std::string_view req) { return cmd::waypoint(req, Position{x, y, z}); });
  if (!reply) return std::unexpected(reply.error());
  // Success is read from the reply's text, which must contain "ok":true in exactly this spelling,
  // with no space after the colon.
  if (reply->find("\"ok\":true") == std::string::npos)
    return fail("the game didn't take the waypoint (this native isn't available)");
  return {};
}

// Returns an empty string for an unlisted district, whereas addressOptionsIn counts such a
// district as mid.
std::string districtWealthOf(std::string_view district) {
  auto found = districtWealth().find(district);
  return found == districtWealth().end() ? std::string() : std::string(found->second);
}

}  // namespace corvane::npcs
