/*
 * Turns raw game values into words: map coordinates into a phrase about the nearest place, weather
 * hashes into display names, and month, hour and weather into an estimated temperature. Places
 * come from a text file that is parsed line by line and appended to one shared list, which the
 * location phrases then scan. That list has no lock, so loading must be finished before other
 * tasks read it. The weather table is built from base names and their suffixed variants, then
 * indexed by hash; both are static and do not depend on loading.
 */
#include "program/gamedata/data.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/unicode_lower.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane {
namespace {

// A longer line ends the parse in parsePlaces, which keeps the places read up to there.
constexpr std::size_t kMaxPlaceLine = 64 * 1024;

// The program's places (a part): written only by the loading steps before any task starts; read
// without a lock afterwards.
struct PlaceList {
  std::vector<Place> list;
};
// Reading and loading both go through this one accessor, so they share the same vector. An insert
// may move its elements: do not keep pointers or iterators to places across a load.
std::vector<Place>& placeList() { return part<PlaceList>().list; }

using WeatherPairs = std::vector<std::pair<std::string, std::string>>;

// Seasonal variants: the base names that exist with a suffix, plus keys named in full.
void addSeason(WeatherPairs& pairs, std::string_view suffix, std::initializer_list<std::string_view> bases,
               std::initializer_list<std::pair<std::string_view, std::string_view>> extra) {
  // Looks up the display name of a base among the pairs collected so far and falls back to the
  // base itself. It returns a copy, because the emplace_back that uses the result may move the
  // strings in pairs.
  auto displayOf = [&pairs](std::string_view base) {
    for (const auto& [type, display] : pairs)
      if (type == base) return display;
    return std::string(base);
  };
  // With the suffix "_w", "am_fog" adds "am_fog_w" with the display name "Fog".
  for (std::string_view base : bases) pairs.emplace_back(std::string(base) + std::string(suffix), displayOf(base));
  for (const auto& [type, display] : extra) pairs.emplace_back(std::string(type), std::string(display));
}

// The order of steps matters: the base rows must be in place before addSeason runs, or the
// variants would show their raw keys as names.
WeatherPairs weatherPairs() {
  WeatherPairs pairs = {
      {"am_highpressure", "High Pressure"},
      {"am_highpressure_cool", "High Pressure, Cool"},
      {"am_clear", "Clear"},
      {"am_clear_cool", "Clear, Cool"},
      {"am_sunny", "Sunny"},
      {"am_scattered_clouds", "Scattered Clouds"},
      {"am_clouds", "Cloudy"},
      {"am_mixed", "Mixed Clouds"},
      {"am_mixed_heavy", "Heavy Clouds"},
      {"am_overcast_light", "Light Overcast"},
      {"am_overcast_bright", "Bright Overcast"},
      {"am_overcast", "Overcast"},
      {"am_haze", "Haze"},
      {"am_haze_cool", "Haze, Cool"},
      {"am_veryhaze", "Heavy Haze"},
      {"am_misty", "Misty"},
      {"am_patchymist", "Patchy Mist"},
      {"am_fog", "Fog"},
      {"am_veryfoggy", "Thick Fog"},
      {"am_seafog", "Sea Fog"},
      {"am_drizzle", "Drizzle"},
      {"am_shower", "Showers"},
      {"am_heavyshowera", "Heavy Showers"},
      {"am_heavyshowerb", "Heavy Showers 2"},
      {"am_rain", "Rain"},
      {"am_heavyrain", "Heavy Rain"},
      {"am_convection", "Storm Clouds Building"},
      {"am_thunder", "Thunder"},
      {"am_thunder_lightning", "Thunder and Lightning"},
      {"am_thunder_storm", "Thunderstorm"},
      {"am_tropical_storm", "Tropical Storm"},
      {"am_hurricane", "Hurricane"},
      // Short names.
      {"sandstorm", "Sandstorm"},
      {"highpressure", "High Pressure"},
      {"sunny", "Sunny"},
      {"misty", "Misty"},
      {"fog", "Fog"},
      {"clouds", "Cloudy"},
      {"overcastdark", "Dark Overcast"},
      {"drizzle", "Drizzle"},
      {"rain", "Rain"},
      {"thunder", "Thunder"},
      {"thunderstorm", "Thunderstorm"},
      {"hurricane", "Hurricane"},
      {"shower", "Showers"},
      {"sandstorm", "Sandstorm"},
  };
  // The two "cooln" keys have no base row to take a name from, so they are given in full. A new
  // variant belongs in the first list only if its base is in the table above.
  addSeason(
      pairs, "_w",
      {"am_highpressure", "am_clear", "am_sunny", "am_mixed", "am_misty", "am_patchymist", "am_fog", "am_veryfoggy",
       "am_overcast_bright", "am_scattered_clouds", "am_drizzle", "am_shower", "am_convection", "am_seafog"},
      {{"am_highpressure_cooln_w", "High Pressure, Cool Nights"}, {"am_clear_cooln_w", "Clear, Cool Nights"}});
  addSeason(pairs, "_sp",
            {"am_highpressure", "am_clear", "am_sunny", "am_scattered_clouds", "am_mixed", "am_overcast_bright",
             "am_clouds", "am_drizzle", "am_rain", "am_heavyrain", "am_shower", "am_convection", "am_misty",
             "am_patchymist", "am_fog", "am_veryfoggy", "am_seafog"},
            {{"am_highpressure_cooln_sp", "High Pressure, Cool Nights"},
             {"am_shower_clear_sp", "Showers, Clearing"},
             {"am_shower_mixed_sp", "Showers, Mixed Clouds"},
             {"am_shower_mixedh_sp", "Showers, Heavy Clouds"},
             {"am_shower_thin_sp", "Showers, Thin Clouds"},
             {"am_shower_thick_sp", "Showers, Thick Clouds"}});
  // "am_clear_cool" has a base row and so inherits "Clear, Cool". Keys with "cool" in another
  // place, such as "am_mixed_cool_su", have none and bring their own names.
  addSeason(pairs, "_su", {"am_highpressure",      "am_clear",         "am_sunny",          "am_clear_cool",
                           "am_scattered_clouds",  "am_clouds",        "am_haze",           "am_haze_cool",
                           "am_veryhaze",          "am_mixed",         "am_mixed_heavy",    "am_overcast_bright",
                           "am_overcast",          "am_rain",          "am_heavyrain",      "am_shower",
                           "am_heavyshowera",      "am_heavyshowerb",  "am_drizzle",        "am_thunder",
                           "am_thunder_lightning", "am_thunder_storm", "am_tropical_storm", "am_convection"},
            {{"am_scattered_cool_clouds_su", "Scattered Clouds, Cool"},
             {"am_mixed_cool_su", "Mixed Clouds, Cool"},
             {"am_overcast_bright_cool_su", "Bright Overcast, Cool"},
             {"am_shower_clear_su", "Showers, Clearing"},
             {"am_shower_mixed_su", "Showers, Mixed Clouds"},
             {"am_shower_mixedh_su", "Showers, Heavy Clouds"},
             {"am_shower_thin_su", "Showers, Thin Clouds"},
             {"am_shower_thick_su", "Showers, Thick Clouds"},
             {"am_thunder_thick_su", "Thunder, Thick Clouds"}});
  // Spelling must be exact, since lookup goes by the hash of the whole key: here it is
  // "scattered_clouds_cool", while the "_su" list has "scattered_cool_clouds".
  addSeason(pairs, "_au",
            {"am_highpressure",
             "am_clear",
             "am_clear_cool",
             "am_sunny",
             "am_scattered_clouds",
             "am_clouds",
             "am_mixed",
             "am_mixed_heavy",
             "am_haze",
             "am_overcast_bright",
             "am_overcast",
             "am_rain",
             "am_heavyrain",
             "am_shower",
             "am_heavyshowera",
             "am_heavyshowerb",
             "am_drizzle",
             "am_thunder",
             "am_thunder_lightning",
             "am_thunder_storm",
             "am_tropical_storm",
             "am_hurricane",
             "am_misty",
             "am_patchymist",
             "am_fog",
             "am_veryfoggy",
             "am_convection",
             "am_seafog"},
            {{"am_scattered_clouds_cool_au", "Scattered Clouds, Cool"},
             {"am_shower_clear_au", "Showers, Clearing"},
             {"am_shower_mixed_au", "Showers, Mixed Clouds"},
             {"am_shower_mixedh_au", "Showers, Heavy Clouds"},
             {"am_shower_thin_au", "Showers, Thin Clouds"},
             {"am_shower_thick_au", "Showers, Thick Clouds"},
             {"am_thunder_thick_au", "Thunder, Thick Clouds"}});
  WeatherPairs missions = {
      {"am_mission_stealsafe", "Steal the Safe"},
      {"am_mission_confront", "Confrontation"},
      {"am_mission_escort", "Escort"},
      {"am_mission_escortmb", "Escort (Miami Beach)"},
      {"am_mission_wheelchair", "Wheelchair"},
      {"am_mission_launchparty", "Launch Party"},
      {"am_mission_penthouse", "Penthouse"},
      {"am_mission_confront02", "Confrontation 2"},
      {"am_mission_confront03", "Confrontation 3"},
      {"am_mission_kidnap", "Kidnap"},
      {"am_mission_keyscookout", "Keys Cookout"},
      {"am_mission_airportfinale", "Airport Finale"},
      {"am_mission_takendeal", "Taken Deal"},
  };
  // Added after the seasonal steps: mission weathers have no suffixed forms.
  pairs.insert(pairs.end(), missions.begin(), missions.end());
  return pairs;
}

// Built on first use (thread-safe static) and never changed, so weather names work before the loading
// steps too.
const std::unordered_map<std::uint32_t, std::string>& weatherNames() {
  // Maps the joaat hash of each key to its display name, because weatherName receives only the
  // hash. If two keys share a hash, the later row wins.
  static const auto names = [] {
    std::unordered_map<std::uint32_t, std::string> map;
    for (const auto& [type, display] : weatherTable()) map[joaat(type)] = display;
    return map;
  }();
  return names;
}

// Keeps empty fields so that positions stay fixed: "a||b" gives "a", "" and "b", and an empty line
// gives one empty field. The views point into line and are valid only as long as its text.
std::vector<std::string_view> splitFields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = line.find(separator, start);
    fields.push_back(line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return fields;
}

// Cleans up after a flag has been joined on: with no flags before, ",nickname" becomes "nickname",
// while "x,nickname" stays as it is.
std::string trimCommas(std::string_view text) {
  while (!text.empty() && text.front() == ',') text.remove_prefix(1);
  while (!text.empty() && text.back() == ',') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

// Accepts a field only if all of it is one finite number. On failure out keeps its old value, so
// the caller must set a default itself.
bool parseDecimal(std::string_view field, double& out) {
  if (!field.empty() && field.front() == '+') {
    // from_chars does not take a leading plus, so it is removed here. The minus check then stops
    // "+-5" from being read as -5.
    field.remove_prefix(1);
    if (!field.empty() && field.front() == '-') return false;
  }
  if (field.empty()) return false;
  double value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // Each part refuses something else: the error code covers text that is no number or is out of
  // range, the end check covers leftovers as in "12abc", and isfinite covers "inf" and "nan",
  // which from_chars accepts.
  if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) return false;
  out = value;
  return true;
}

const std::vector<Place>& places() { return placeList(); }

// Appends without looking for duplicates, so loading the same file twice lists each place twice.
void addPlaces(std::vector<Place> more) {
  auto& list = placeList();
  list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// One place per line, fields separated by "|": the first is ignored, then X, Y, Z, region,
// district, category, flags, name and an optional area. Blank lines, "#" lines and lines that do
// not fit are skipped without a message, so one bad row does not cost the others.
std::vector<Place> parsePlaces(std::string_view text) {
  std::vector<Place> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Move on before any of the checks below, so that each continue goes to the next line and not
    // round the same one.
    start = end + 1;
    if (line.size() > kMaxPlaceLine) break;
    line = trimSpace(line);
    if (line.empty() || line.front() == '#') continue;
    auto fields = splitFields(line, '|');
    if (fields.size() < 9) continue;
    for (auto& f : fields) f = trimSpace(f);
    Place p;
    // A place without X and Y cannot be found by distance, so the row is dropped. A bad Z only
    // falls back to 0, as the location phrases do not use height.
    if (!parseDecimal(fields[1], p.X) || !parseDecimal(fields[2], p.Y)) continue;
    if (!parseDecimal(fields[3], p.Z)) p.Z = 0;
    p.Region = fields[4];
    p.District = fields[5];
    p.Category = fields[6];
    p.Flags = fields[7];
    std::string_view name = fields[8];
    // A name in quotes marks a nickname: the quotes are removed and the flag is added, so "\"Old
    // Pier\"" with flags "x" becomes the name Old Pier with "x,nickname". This relies on the
    // fields having been trimmed, or a space before the quote would hide it.
    if (!name.empty() && name.front() == '"') {
      while (!name.empty() && name.front() == '"') name.remove_prefix(1);
      while (!name.empty() && name.back() == '"') name.remove_suffix(1);
      p.Flags = trimCommas(p.Flags + ",nickname");
    }
    p.Name = name;
    if (fields.size() >= 10) p.Area = fields[9];
    out.push_back(std::move(p));
  }
  return out;
}

// Reads the whole file, then parses it. The result says whether the list holds any places at all,
// including those from earlier loads, not whether this file added some.
bool loadPlaces(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  addPlaces(parsePlaces(content.str()));
  return !placeList().empty();
}

// A loading step: run it before any task reads the places. Calling weatherNames builds the hash
// map now, so the first lookup does not have to.
void loadGameData() {
  weatherNames();
  auto path = programFolder() / "locations.txt";
  // loadPlaces may return true because of earlier entries, so the sizes before and after decide
  // whether this file gets a log line and with what count.
  std::size_t before = placeList().size();
  if (loadPlaces(path) && placeList().size() > before)
    logf("place names: {} from {}", placeList().size() - before, path.string());
}

// Built once, on the first call, and it keeps the order of weatherPairs. The reference stays valid
// for the rest of the run.
const std::vector<std::pair<std::string, std::string>>& weatherTable() {
  static const WeatherPairs table = weatherPairs();
  return table;
}

// Zero is treated as "no weather" and is not looked up. A hash outside the table is shown in hex,
// so 0xABCD reads "unknown weather 0x0000ABCD" and can still be identified.
std::string weatherName(std::uint32_t hash) {
  if (hash == 0) return "unknown";
  const auto& names = weatherNames();
  if (auto it = names.find(hash); it != names.end()) return it->second;
  return fmt::format("unknown weather 0x{:08X}", hash);
}

// Finds the nearest place by linear scan over X and Y, then words the distance and adds district
// and region. It takes the list as an argument, so it does not depend on the loaded places;
// describeLocation passes those in.
std::string describeLocationIn(std::span<const Place> list, bool indoors, double x, double y) {
  std::string phrase;
  if (list.empty()) {
    phrase = fmt::format(
        "at map position {:.0f}, {:.0f} (no place data: locations.txt is missing from plugins\\Corvane)", x, y);
  } else {
    // Squared distances keep the scan cheap; the root is taken once for the winner.
    const Place* best = nullptr;
    double bestSquared = 0;
    for (const Place& p : list) {
      double dx = p.X - x, dy = p.Y - y;
      double squared = dx * dx + dy * dy;
      // The strict comparison lets the earlier entry win a tie. The test on best accepts the first
      // place whatever its distance, so best is never null after the loop.
      if (!best || squared < bestSquared) {
        best = &p;
        bestSquared = squared;
      }
    }
    // The limits are exclusive: a place 300 by 400 away is at distance 500 and gives "near", and
    // exactly 150 is already "near", not "at". Should a coordinate be NaN, every test fails and
    // the general phrase is used.
    double d = std::sqrt(bestSquared);
    if (d < 150) phrase = "at " + best->Name;
    else if (d < 600) phrase = "near " + best->Name;
    else if (d < 2500) phrase = "somewhere in the area of " + best->Name;
    else phrase = "somewhere in Leonida";
    // Too far from any place, its district and region would say nothing reliable about the point,
    // so they are left out.
    if (d < 2500) {
      std::vector<std::string_view> parts;
      // Avoids repeating a name, whatever its case: a place called like its district shows only
      // the region in brackets.
      if (!best->District.empty() && lowerText(best->District) != lowerText(best->Name))
        parts.push_back(best->District);
      if (!best->Region.empty()) parts.push_back(best->Region);
      if (!parts.empty()) phrase += " (" + fmt::format("{}", fmt::join(parts, ", ")) + ")";
    }
  }
  phrase += indoors ? ", indoors" : ", outdoors";
  return phrase;
}

std::string describeLocation(bool indoors, double x, double y) {
  return describeLocationIn(placeList(), indoors, x, y);
}

// Takes a daily low and high for the month, places the hour between them on a cosine curve, and
// then subtracts for the weather. The month counts from 0; one out of range becomes 6, the seventh
// row. The hour is expected to be 0 to 23 and is not checked.
double estimateTempF(int month, int hour, std::string_view weather) {
  static constexpr double kHigh[12] = {76, 78, 80, 83, 87, 89, 91, 91, 89, 86, 82, 78};
  static constexpr double kLow[12] = {60, 62, 65, 68, 73, 76, 77, 77, 76, 73, 67, 63};
  if (month < 0 || month > 11) month = 6;
  double high = kHigh[month], low = kLow[month];
  double f;
  if (hour >= 6 && hour <= 15) {
    // Rises from 0 at hour 6 to 1 at hour 15. For month 0 at hour 10, f is about 0.41, so t is
    // about 60 + 0.41 * 16 = 66.6.
    f = 0.5 * (1 - std::cos((hour - 6) * std::numbers::pi / 9));
  } else {
    // The fall from hour 15 to 6 crosses midnight, so early hours count on past 24: hour 5 becomes
    // 29, 14 of the 15 steps down. Both curves meet at hours 6 and 15, so the temperature does not
    // jump.
    int h = hour < 6 ? hour + 24 : hour;
    f = 0.5 * (1 + std::cos((h - 15) * std::numbers::pi / 15));
  }
  double t = low + f * (high - low);
  // Matching is by part of a word in lower case, so it works on keys and display names alike.
  std::string w = lowerText(weather);
  auto has = [&w](std::initializer_list<std::string_view> words) {
    for (auto word : words)
      if (w.find(word) != std::string::npos) return true;
    return false;
  };
  // The first match decides and the reductions do not add up. "am_thunder_storm" loses 8 once, and
  // "am_scattered_clouds_cool_au" loses 3 for "cloud" before "cool" is tried, so changing the
  // order changes results.
  if (has({"storm", "thunder"})) return t - 8;
  if (has({"rain", "drizzle"})) return t - 6;
  if (has({"overcast", "cloud", "fog", "mist"})) return t - 3;
  if (has({"cool"})) return t - 4;
  if (has({"snow", "hail", "blizzard"})) return t - 25;
  return t;
}

}  // namespace corvane
