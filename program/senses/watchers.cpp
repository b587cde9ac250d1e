/*
 * Follows the player's whereabouts and police chases from snapshot to snapshot. watchArea has
 * areaNow turn a position into county, city area and district names, and AreaLevel holds each new
 * name back until it has lasted; a settled change becomes an event and, for the two larger levels,
 * a companion remark. watchWanted compares the stars of two snapshots and times how long no cop
 * has been close. areaNote and layingLowNote turn the stored results into lines for followers and
 * guards. The shared state sits under one mutex, released before events, log lines and remarks go
 * out.
 */
#include "program/senses/watchers.h"

#include <algorithm>
#include <array>
#include <mutex>

#include <fmt/format.h>

#include "common/joaat.h"
#include "common/unicode_lower.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/gamedata/data.h"
#include "program/gamedata/runtimedata.h"
#include "program/memory/lore.h"
#include "program/npcs/npcstore.h"
#include "program/persona/places.h"
#include "program/senses/player_state.h"
#include "program/senses/world_events.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;

// With a check every 2 s, a name first seen at 0 s settles at the check at 16 s, since the one at
// 14 s is still too early.
constexpr Duration kAreaSettle = 15s;
constexpr Duration kAreaCheckEvery = 2s;
// One gap shared by county and city area remarks.
constexpr Duration kAreaRemarkGap = 180s;
constexpr Duration kLayingLowAfter = 12s;
constexpr double kAreaReach = 2500;
constexpr double kDistrictPointReach = 1500;
constexpr double kCopsCloseRadius = 90;

// The watchers' state (a part). The snapshot-handling task writes it, the notes read it.
struct WatcherState {
  std::mutex mutex;                 // the watcher mutex: guards every field below
  std::array<AreaLevel, 3> levels;  // county, city area, district
  std::optional<SteadyTime> lastCheck, lastRemark;
  std::int64_t highest = 0;  // the most stars of this chase
  bool layingLow = false;
  bool layingLowSent = false;  // the event of this chase went out
  // Start of the present stretch without a cop close; empty while one is close or the player has
  // no stars.
  std::optional<SteadyTime> noCopSince;
  // The stars at the moment laying low began.
  std::int64_t layingLowStars = 0;
};
WatcherState& watcherState() { return part<WatcherState>(); }

// Indexes into levels and into the changes of watchArea, so the order must match both.
enum Level { kCounty, kCityArea, kDistrict };

// District points whose names the game gives in Portuguese or wrongly: replaced, or dropped ("").
std::optional<std::string_view> fixedAreaName(std::string_view name) {
  // Three outcomes: a replacement name, "" to show no name, or nullopt from the function when the
  // name is fine as it is.
  static constexpr std::pair<std::string_view, std::string_view> kFixes[] = {
      {"Transversal", "Crosstown"},
      {"Areias Poentes", "Waning Sands"},
      {"Pântano Buckskin", "Buckskin Swamp"},
      {"District Decor", "Decor District"},
      {"Vice City International Airport", "Airport"},
      {"District Vice-Dale (West)", ""},
      {"Estaleiro", ""},
  };
  for (const auto& [from, to] : kFixes)
    if (from == name) return to;
  return std::nullopt;
}

// Only the nearest point within reach is considered. If its name is one of the dropped ones, the
// result is empty; the next nearest is not tried.
std::string nearestDistrictPoint(double x, double y) {
  const rtSpot* best = nullptr;
  double bestDistance = 0;
  for (const rtSpot& point : districtPoints()) {
    double d = distance2(point.X, point.Y, x, y);
    if (d <= kDistrictPointReach && (!best || d < bestDistance)) {
      best = &point;
      bestDistance = d;
    }
  }
  if (!best) return {};
  if (auto fixed = fixedAreaName(best->Name)) return std::string(*fixed);
  return best->Name;
}

bool endsWithCounty(std::string_view lower) { return lower.ends_with(" county"); }

// Only the plural ending: 1 gives "", 0 or 3 gives "s".
std::string starsWord(std::int64_t stars) { return stars == 1 ? "" : "s"; }

}  // namespace

// Returns the previous name and whether a real change has just settled. A new name becomes the
// candidate and must be seen again, with no other name in between, until 15 s have passed. With A
// settled, B at 0 s, A at 10 s and B at 12 s, the wait for B starts over at 12 s, so driving along
// a border reports nothing.
std::pair<std::string, bool> AreaLevel::step(const std::string& name, SteadyTime now) {
  if (name == settled) {
    cand.clear();
    since.reset();
    return {{}, false};
  }
  if (name == cand && since) {
    if (now - *since < kAreaSettle) return {{}, false};
    settled = name;
    cand.clear();
    since.reset();
    // An empty name settles silently and leaves last alone. Going from A through a nameless
    // stretch to B therefore reports A to B, and coming back to A reports nothing.
    if (name.empty()) return {{}, false};
    std::string previous = std::exchange(last, name);
    // The first name ever settled has no previous one and is no change.
    bool changed = !previous.empty() && previous != name;
    return {std::move(previous), changed};
  }
  cand = name;
  since = now;
  return {{}, false};
}

// Tries the names in order and returns the first county found. A name that ends in " county" is
// returned in its own spelling; text merely containing one of the two known counties, such as
// "Vice-Dale County (north)", gives the fixed spelling; the lore is asked last.
std::string countyOfName(const std::vector<std::string>& names) {
  for (const auto& raw : names) {
    std::string name(trimSpace(raw));
    if (name.empty()) continue;
    std::string lower = lowerText(name);
    if (endsWithCounty(lower)) return name;
    if (lower.find("vice-dale county") != std::string::npos) return "Vice-Dale County";
    if (lower.find("kelly county") != std::string::npos) return "Kelly County";
    if (std::string county = memory::loreCounty(lower); !county.empty()) return county;
  }
  return {};
}

AreaNames areaNow(double x, double y) {
  auto nearest = persona::nearestPlaces(1, x, y);
  // Too far from any known place, all three names stay empty, which AreaLevel treats as a nameless
  // stretch.
  if (nearest.empty() || nearest[0].second > kAreaReach) return {};
  const Place& p = *nearest[0].first;
  std::string district = p.District;
  std::string lowerDistrict = lowerText(district);
  // Placeholder districts are cleared so they never appear as a place name.
  if (lowerDistrict == "other" || lowerDistrict.find("unspecified") != std::string::npos) district.clear();
  AreaNames out;
  if (p.Region == "Towns") {
    out.cityArea = district;
  } else if (p.Region == "Vice City" || p.Region == "Vice Beach") {
    out.cityArea = p.Region;
    // Only these two regions fall back on the district points when the place has no district of
    // its own.
    out.district = district.empty() ? nearestDistrictPoint(x, y) : district;
  } else if (p.Region == "Keys & Islands") {
    out.cityArea = "the Leonida Keys";
    out.district = district;
  } else if (p.Region == "Counties & Wilderness") {
    if (endsWithCounty(lowerText(district))) out.county = district;
  }
  // A district that names a county or repeats the city area would say the same place twice.
  if (lowerText(out.district).find("county") != std::string::npos || out.district == out.cityArea) out.district.clear();
  if (out.county.empty()) {
    // Uses the place's own district, not the cleared copy, so a county named there is still found.
    std::vector<std::string> names = {p.District, out.cityArea, p.Region};
    // Adds the spelling without the article for the lookup.
    if (out.cityArea == "the Leonida Keys") names.push_back("Leonida Keys");
    out.county = countyOfName(names);
  }
  return out;
}

// Also clears the last names, so the next area settles without being reported as a change. The
// check and remark times stay.
void resetAreaWatch() {
  auto& state = watcherState();
  std::lock_guard lock(state.mutex);
  state.levels = {};
}

void areaReact(const Snapshot& current, const std::string& instruction) {
  if (!C()->AreaReactions || current.PlayerState.Wanted > 0) return;
  auto& state = watcherState();
  const SteadyTime now = clock().steadyNow();
  {
    std::lock_guard lock(state.mutex);
    // Test and update happen under one lock, so two callers cannot both pass. When county and city
    // area change in the same check, the county remark comes first and the city area one is
    // dropped here.
    if (state.lastRemark && now - *state.lastRemark < kAreaRemarkGap) return;
    state.lastRemark = now;
  }
  companionsReact(current, instruction);
}

void watchArea(const Snapshot& current) {
  if (!C()->AreaEvents) return;
  auto& state = watcherState();
  const SteadyTime now = clock().steadyNow();
  {
    std::lock_guard lock(state.mutex);
    if (state.lastCheck && now - *state.lastCheck < kAreaCheckEvery) return;
    state.lastCheck = now;
  }
  const Player& me = current.PlayerState;
  // Indoors, under arrest or dead, the levels are not stepped: the settled names stay, and a
  // waiting candidate keeps its start time.
  if (me.Interior != 0 || me.Arr || me.PDead || me.HP < 1) return;
  AreaNames names = areaNow(me.X, me.Y);
  std::array<std::pair<std::string, bool>, 3> changes;
  {
    // All three levels move under one lock, so areaNote cannot read a mix of old and new. The
    // results are copied out for use after it.
    std::lock_guard lock(state.mutex);
    changes[kCounty] = state.levels[kCounty].step(names.county, now);
    changes[kCityArea] = state.levels[kCityArea].step(names.cityArea, now);
    changes[kDistrict] = state.levels[kDistrict].step(names.district, now);
  }
  const std::string player = npcs::playerName();
  if (auto& [from, changed] = changes[kCounty]; changed) {
    std::string text = fmt::format("{} left {} and crossed into {}", player, from, names.county);
    events::addEventData(
        playerEvent(current, "county_change", "county-ch", 20s, 2, text, Json{{"from", from}, {"to", names.county}}));
    writeSessionLog("area", text);
    areaReact(current, fmt::format("(You and {} just left {} and crossed into {}. Say something about it if it "
                                   "means something to you: where you're headed, what this part of Leonida is "
                                   "like, what you think of the people here.)",
                                   player, from, names.county));
  }
  if (auto& [from, changed] = changes[kCityArea]; changed) {
    std::string text =
        fmt::format("{} left {} and is now in {} ({})", player, from, names.cityArea, me.Veh ? "driving" : "on foot");
    events::addEventData(
        playerEvent(current, "area_change", "area-ch", 20s, 2, text, Json{{"from", from}, {"to", names.cityArea}}));
    writeSessionLog("area", text);
    areaReact(current, fmt::format("(You and {} just left {} and are now in {}. Say something about it if it "
                                   "means something to you: the place, why you'd come here, someone you know "
                                   "here.)",
                                   player, from, names.cityArea));
  }
  // The smallest level raises only an event of lower importance, with no log line and no remark.
  if (auto& [from, changed] = changes[kDistrict]; changed) {
    std::string text = fmt::format("{} left {} and is now in {}", player, from, names.district);
    if (!names.cityArea.empty() && names.cityArea != names.district) text += " (" + names.cityArea + ")";
    events::addEventData(playerEvent(current, "district_change", "district-ch", 20s, 1, text,
                                     Json{{"from", from}, {"to", names.district}, {"area", names.cityArea}}));
  }
}

std::vector<std::string> areaNote(const npcs::NPC& npc) {
  if (!(npc.Following || npc.Guard) || !C()->AreaEvents) return {};
  std::vector<std::string> names;
  {
    auto& state = watcherState();
    std::lock_guard lock(state.mutex);
    // References into the shared state, valid only under the lock; the names are copied into the
    // list before it ends.
    const std::string& district = state.levels[kDistrict].settled;
    const std::string& city = state.levels[kCityArea].settled;
    const std::string& county = state.levels[kCounty].settled;
    if (!district.empty()) names.push_back(district);
    // Goes from the smallest area to the largest, for example "Crosstown, Vice City, Vice-Dale
    // County", and leaves out a city area that equals the district.
    if (!city.empty() && city != district) names.push_back(city);
    if (!county.empty()) names.push_back(county);
  }
  if (names.empty()) return {};
  std::string joined;
  for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
  return {"You and " + npcs::playerName() + " are in " + joined + "."};
}

bool copsClose(const Snapshot& world, double radius) {
  static const std::uint32_t kCop = joaat("COP");
  static const std::uint32_t kPlayerCop = joaat("REL_PLAYER_COP");
  for (const Ped& p : world.Peds) {
    if (p.Dead) continue;
    // Keeps the low 32 bits so the group compares with the unsigned hashes even when it is stored
    // as a negative number: -1 becomes 0xFFFFFFFF.
    auto group = static_cast<std::uint32_t>(p.Grp & 0xFFFFFFFF);
    if (group != kCop && group != kPlayerCop) continue;
    // A cop who targets the player counts as close at any distance.
    if (fromPlayer(world, p) < radius || p.Tgt == "player") return true;
  }
  return false;
}

void watchWanted(const Snapshot& previous, const Snapshot& current) {
  auto& state = watcherState();
  const SteadyTime now = clock().steadyNow();
  const Player& me = current.PlayerState;
  const std::int64_t before = previous.PlayerState.Wanted, wanted = me.Wanted;
  std::optional<std::int64_t> chaseOver;
  std::optional<std::int64_t> layingLowEvent;
  std::string logLine;
  // Walks the people before the lock is taken, and only when there are stars.
  const bool close = wanted > 0 && copsClose(current, kCopsCloseRadius);
  {
    std::lock_guard lock(state.mutex);
    // Updated before the end of the chase is tested, so stars of 2, 4, 3, 0 over the snapshots
    // report a 4-star chase.
    state.highest = std::max(state.highest, wanted);
    // Only a fall from stars to none ends a chase. It clears everything kept for it, including the
    // sent flag, so the next chase can announce laying low again.
    if (before > 0 && wanted == 0) {
      chaseOver = state.highest;
      state.highest = 0;
      state.layingLow = state.layingLowSent = false;
      state.noCopSince.reset();
    } else if (wanted == 0) {
      state.layingLow = false;
      state.noCopSince.reset();
    } else if (close) {
      state.noCopSince.reset();
      // The sent flag stays set, so hiding again in the same chase writes a log line but no second
      // event.
      if (std::exchange(state.layingLow, false)) logLine = "the cops are close again: no longer laying low";
    } else if (!state.noCopSince) {
      // The first snapshot without a cop close only starts the clock; later ones compare against
      // it and need more than 12 s.
      state.noCopSince = now;
    } else if (!state.layingLow && now - *state.noCopSince > kLayingLowAfter) {
      state.layingLow = true;
      state.layingLowStars = wanted;
      logLine = fmt::format("laying low: {} stars, no cop close for 12 s", wanted);
      if (!std::exchange(state.layingLowSent, true)) layingLowEvent = wanted;
    }
  }
  if (!logLine.empty()) writeSessionLog("wanted", logLine);
  const std::string player = npcs::playerName();
  // A chase that ended in arrest or death is not an escape: no event or reaction, though the state
  // above has been reset all the same.
  if (chaseOver && !(me.Arr || me.PDead || me.HP <= 0)) {
    const std::int64_t stars = *chaseOver;
    events::addEventData(playerEvent(
        current, "wanted_lost", "wanted-lost-ev", 30s, 3,
        fmt::format("{} lost the cops: the {}-star chase is over and nobody's after them now", player, stars),
        Json{{"stars", stars}}));
    companionsReact(current, fmt::format("(You and {} just shook off the police: the {}-star chase is over, "
                                         "nobody's after you any more. React to it right now, the way you would: "
                                         "relief, a laugh, adrenaline, a jab at their driving.)",
                                         player, stars));
  }
  if (layingLowEvent) {
    const std::int64_t stars = *layingLowEvent;
    events::addEventData(playerEvent(current, "laying_low", "laying-low", 120s, 2,
                                     fmt::format("{} is laying low: still wanted ({} star{}), the police are "
                                                 "searching the area, but they've lost sight of them for now",
                                                 player, stars, starsWord(stars)),
                                     Json{{"stars", stars}}));
  }
}

// Gives the line only while laying low lasts: a cop coming close or the stars going away clears
// the flag, and the next call returns nothing.
std::vector<std::string> layingLowNote(const npcs::NPC& npc) {
  if (!(npc.Following || npc.Guard)) return {};
  std::int64_t stars = 0;
  {
    auto& state = watcherState();
    std::lock_guard lock(state.mutex);
    if (!state.layingLow) return {};
    stars = state.layingLowStars;
  }
  std::string line = fmt::format("You're laying low with {}: the cops ({} star{}) are searching the area right now "
                                 "but have lost sight of you. Keep your voice down, keep an eye out for patrol "
                                 "cars and helicopters, don't draw attention; the stars go away if you stay out of "
                                 "sight.",
                                 npcs::playerName(), stars, starsWord(stars));
  return {std::string(trimSpace(line))};
}

}  // namespace corvane::senses
