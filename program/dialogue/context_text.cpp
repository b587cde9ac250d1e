/*
 * Turns a world snapshot into short English fragments for prompts. worldContext builds the whole
 * world block from clockText, temperatureText, playerText and vehiclesText, while nearbyText lists
 * people around a centre point and calls pedState for each one it prints. Wording that needs other
 * knowledge, such as clothes, weapons or company, comes through ports, and an empty answer simply
 * leaves that part out. The one shared state is the label table: nearbyText replaces a speaker's
 * entry each time that speaker is in the snapshot, and nearbyLabels reads it back, so labels fit
 * only the latest list.
 */
#include "program/dialogue/context_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/actions_port.h"
#include "program/dialogue/awareness.h"
#include "program/dialogue/companions_port.h"
#include "program/dialogue/senses_port.h"
#include "program/gamedata/data.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/statustags.h"
#include "program/persona/familiarity.h"
#include "program/templates/actors.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/persona_port.h"
#include "program/templates/companions_port.h"
#include "program/templates/senses_port.h"

namespace corvane::dialogue {
namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};

// Keeps the index inside kMonths whatever the game sends: 0 to 11 pass through, 12 becomes 11
// (December) and any other value becomes 6 (July).
int monthIndex(std::int64_t mon) {
  if (mon >= 0 && mon <= 11) return static_cast<int>(mon);
  return mon == 12 ? 11 : 6;
}

std::string weaponName(std::int64_t hash) { return portOf<templates::SensesPort>()->weaponText(hash); }

// Skips empty parts, so callers may push a word that turned out empty without leaving a stray
// separator: "fighting", "", "injured" gives "fighting, injured".
std::string joinParts(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

// The labels of each speaker's latest nearby list (a part of the program).
struct LabelTable {
  std::mutex mutex;  // guards labels
  std::unordered_map<std::string, std::map<std::string, std::string>> labels;
};
LabelTable& labelTable() { return part<LabelTable>(); }

}  // namespace

// The hour is shown on a 12-hour dial while the part of day is chosen from the 24-hour value, each
// bound being the last hour of its part. H 0 and M 5 give "12:05 AM (late night)"; H 13 gives 1 PM
// and "midday".
std::string clockText(const Snapshot& world) {
  const GameClock& c = world.Clock;
  std::int64_t hour = c.H % 12 == 0 ? 12 : c.H % 12;
  std::string_view part = c.H <= 4    ? "late night"
                          : c.H <= 7  ? "early morning"
                          : c.H <= 11 ? "morning"
                          : c.H <= 13 ? "midday"
                          : c.H <= 17 ? "afternoon"
                          : c.H <= 20 ? "evening"
                                      : "night";
  // The range test comes before the lookup because kWeekdays has only indexes 0 to 6, with Sunday
  // at 0.
  std::string_view day = c.DOW >= 0 && c.DOW <= 6 ? kWeekdays[c.DOW] : "unknown day";
  return fmt::format("{}:{:02d} {} ({}), {} {} {}, {}", hour, c.M, c.H < 12 ? "AM" : "PM", part, day,
                     kMonths[monthIndex(c.Mon)], c.Day, c.Yr);
}

// The estimate is in Fahrenheit and is converted only for the metric setting: 77 becomes (77 - 32)
// * 5 / 9 = 25.
std::string temperatureText(const Snapshot& world, std::string_view weather) {
  double f = estimateTempF(monthIndex(world.Clock.Mon), static_cast<int>(world.Clock.H), weather);
  if (C()->MetricTemperature) return fmt::format("about {:.0f}°C", (f - 32) * 5 / 9);
  return fmt::format("about {:.0f}°F", f);
}

// Death ends the description at once; otherwise the parts are gathered in a fixed order: trouble,
// posture or movement, weapon, vehicle, injury, animal.
std::string pedState(const Ped& p) {
  if (p.Dead) return "dead";
  std::vector<std::string> parts;
  // Only the first matching state is named, so someone who fights while also marked as fleeing is
  // described as fighting.
  if (p.Combat) parts.push_back(p.Mel ? "in a fist fight" : "fighting");
  else if (p.Flee) parts.push_back("running away in fear");
  else if (p.Ragdoll) parts.push_back("lying on the ground");
  else if (p.Stun) parts.push_back("being tased");
  // Posture, movement and footing are left out for anyone in a vehicle; the vehicle part further
  // down takes their place.
  if (!p.Veh) {
    std::string posture = portOf<templates::PersonaPort>()->postureOf(p);
    // A posture replaces the movement words, except in a fight or flight, where how the person
    // moves matters more.
    if (posture.empty() || p.Combat || p.Flee) {
      std::string move = std::string(templates::movementWords(p.MV));
      // Run and sprint are dropped for someone fleeing, as "running away in fear" would otherwise
      // be followed by a second mention of running.
      if (!move.empty() && !(p.Flee && (p.MV == "run" || p.MV == "sprint"))) parts.push_back(move);
    } else {
      parts.push_back(posture);
    }
    // Swimming is already told by the movement value, so a swimmer gets neither footing nor "in
    // the water". Someone in water who isn't swimming gets the latter instead of footing.
    bool swimming = p.MV == "swim" || p.MV == "underwater";
    if (!swimming && !p.Wat) parts.push_back(std::string(templates::footingWords(p.Foot)));
    if (p.Wat && !swimming) parts.push_back("in the water");
  }
  // Shooting outranks holding, and a named weapon outranks the bare Armed flag, which serves only
  // when the weapon has no text.
  std::string weapon = weaponName(p.Wpn);
  if (p.Shoot) parts.push_back(weapon.empty() ? "shooting" : "shooting " + weapon);
  else if (!weapon.empty()) parts.push_back((p.Aimg ? "aiming " : "holding ") + weapon);
  else if (p.Armed) parts.push_back("holding a weapon");
  if (p.Veh) {
    std::string vehicle = vehicleInfo(p.VMK);
    if (vehicle.empty()) parts.push_back("in a vehicle");
    else parts.push_back((p.Drv ? "driving a " : "riding in a ") + vehicle);
  }
  // Health of 0 or less is not called injured here, nor is 120 and above.
  if (p.HP >= 1 && p.HP <= 119) parts.push_back("injured");
  // The animal is looked up in the current world, because this function receives a person and not
  // the snapshot the person came from. The two may differ when the caller works on an older
  // snapshot.
  if (std::string animal = animalWith(currentWorld().get(), p); !animal.empty()) parts.push_back(std::move(animal));
  std::string out = joinParts(parts, ", ");
  return out.empty() ? "going about their day" : out;
}

// Both the vehicle and the on-foot branch add at least one part, so the closing "a man, ..." or "a
// woman, ..." always has something after the comma.
std::string playerText(const Snapshot& world) {
  const Player& p = world.PlayerState;
  std::vector<std::string> parts;
  if (p.Veh) {
    std::string how = "riding as a passenger (NOT driving)";
    if (p.Drv) {
      how = "driving";
    } else {
      // The driver is found as the person marked both as in the player's vehicle and as driving.
      // If no one matches, the plain passenger wording stays.
      for (const Ped& ped : world.Peds)
        if (ped.InPV && ped.Drv) how = "riding as a passenger (" + npcs::npcName(ped.ID) + " is driving)";
    }
    if (std::string vehicle = vehicleInfo(p.VMK); !vehicle.empty()) how += " a " + vehicle;
    // Speed is converted from metres per second to miles per hour: 20 * 2.237 = 44.74, shown as
    // "45 mph".
    parts.push_back(fmt::format("{} ({:.0f} mph)", how, p.Speed * 2.237));
    if (p.VInfo)
      if (std::string state = portOf<SensesPort>()->vehicleState(*p.VInfo); !state.empty()) parts.push_back(state);
    if (p.Radio != 0)
      if (std::string station = portOf<SensesPort>()->stationName(p.Radio); !station.empty())
        parts.push_back("radio on " + station);
  } else {
    std::string move = std::string(templates::movementWords(p.MV));
    if (move.empty()) move = "on foot";
    if (std::string foot = std::string(templates::footingWords(p.Foot)); !foot.empty()) move += " " + foot;
    parts.push_back(move);
  }
  std::string weapon = weaponName(p.Wpn);
  if (p.Shooting) parts.push_back(weapon.empty() ? "shooting" : "shooting " + weapon);
  else if (!weapon.empty()) parts.push_back("holding " + weapon);
  else if (p.Armed) parts.push_back("holding a weapon");
  if (!p.Aim.empty() && p.Aim != kPlayerId) parts.push_back("aiming at someone");
  if (p.Wanted > 0)
    parts.push_back(fmt::format("wanted by the police ({} star{})", p.Wanted, p.Wanted == 1 ? "" : "s"));
  // Hurt means strictly below half health: 99 of 200 counts, 100 of 200 does not. A maximum of
  // zero or less says nothing.
  if (p.MaxHP > 0 && p.HP * 2 < p.MaxHP) parts.push_back("visibly hurt");
  return std::string(p.Male ? "a man" : "a woman") + ", " + joinParts(parts, ", ");
}

std::string worldContext(const Snapshot* world) {
  if (!world) return "No game data yet.";
  const Player& p = world->PlayerState;
  std::string out = "Place: Vice City, Leonida; " + describeLocation(p.Interior > 0, p.X, p.Y) + "\n";
  out += "Time: " + clockText(*world) + "\n";
  templates::WeatherNow weather = portOf<templates::SensesPort>()->weatherNow(*world);
  out += "Weather: " + weather.Text + weather.Next;
  // The snapshot may carry a rain value while the port says it isn't raining. The model is then
  // told so outright, or it could make people talk about rain.
  if (world->WeatherState.Rain && !weather.Raining)
    out += "; it is NOT raining right now (don't say it is, and nobody is wet from rain)";
  out += "; temperature " + temperatureText(*world, weather.Text) + " (estimated)\n";
  out += "The player: " + playerText(*world) + "\n";
  if (std::string look = portOf<SensesPort>()->lookText(*world); !look.empty())
    out += "The player is looking at: " + look + "\n";
  if (std::string vehicles = vehiclesText(*world, 6, p.X, p.Y); !vehicles.empty())
    out += "Vehicles around: " + vehicles + "\n";
  if (std::string spots = spotsText(7, p.X, p.Y, 350); !spots.empty())
    out += "Places around (names from the game's Portuguese text: say them in English): " + spots + "\n";
  return out;
}

// A speaker found in the snapshot is the centre and gets the full view: company lines, the
// player's line and labels. Without one the distances are from the player, and those three are
// left out.
std::string nearbyText(const Snapshot& world, std::string_view speaker, int max) {
  const Ped* self = world.ped(speaker);
  double cx = self ? self->X : world.PlayerState.X, cy = self ? self->Y : world.PlayerState.Y;
  // The pointers refer into world.Peds, so they hold only while the caller's snapshot lives.
  std::vector<std::pair<double, const Ped*>> candidates;
  for (const Ped& p : world.Peds) {
    if (!p.Human || p.ID == speaker) continue;
    candidates.emplace_back(std::hypot(p.X - cx, p.Y - cy), &p);
  }
  // The nearest come first, since the loop stops at max; equal distances keep the snapshot's
  // order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  std::map<std::string, std::string> labels;
  auto& companions = portOf<CompanionsPort>();
  auto& companyTexts = portOf<templates::CompanionsPort>();
  const std::string viewer(speaker);
  // The company lines and the player's line come before the counted list and don't use up max.
  if (self) {
    if (std::string company = companions->companionLines(world, viewer); !company.empty()) out += company + "\n";
    std::string name = npcs::playerName();
    double d = std::hypot(world.PlayerState.X - cx, world.PlayerState.Y - cy);
    std::string tags = npcs::statusTagOf("player");
    std::string wearing = portOf<ActionsPort>()->playerWearing();
    out += fmt::format("- {}{}: {:.0f} m from you{}{}{}\n", name, name == "the player" ? "" : " (the player)", d,
                       wearing.empty() ? "" : ", wearing " + wearing, companions->crewTail(world, viewer),
                       tags.empty() ? "" : " | " + tags);
  }
  // written counts printed people only. lookedOver counts the clothes lookups, including those
  // that return nothing, so at most five people are asked about per list.
  int written = 0, lookedOver = 0;
  for (const auto& [d, p] : candidates) {
    if (written >= max) break;
    // Companions and anyone within 2.5 m are the subject of companionLines above, so listing them
    // here would name them twice.
    if (self && (d < 2.5 || persona::isTogether(speaker, p->ID))) continue;
    std::string who = self ? companyTexts->otherFor(speaker, p->ID) : companyTexts->lookOf(p->ID);
    if (who.empty()) who = npcs::npcName(p->ID);
    std::string line = fmt::format("{}, {:.0f} m {}, {}", who, d, self ? "from you" : "from the player", pedState(*p));
    if (self && !p->ID.empty()) {
      // Numbers follow the labels given and not the position in the list: if the second printed
      // person has no id, the third becomes P2. The numbering therefore has no gaps.
      std::string label = "P" + std::to_string(labels.size() + 1);
      labels[label] = p->ID;
      line = "[" + label + "] " + line;
    }
    if (std::string tag = companions->groupTag(world, viewer, *p); !tag.empty()) line += " | " + tag;
    if (std::string tags = npcs::statusTagOf(p->ID); !tags.empty()) line += " | " + tags;
    // Only the few people close enough to be looked over get their clothes named.
    if (d < 15 && !p->ID.empty() && lookedOver++ < 5)
      if (std::string clothes = portOf<ActionsPort>()->wearingOf(p->ID); !clothes.empty())
        line += " | wearing " + clothes;
    out += "- " + line + "\n";
    ++written;
  }
  // The lock is taken only now, so no port is called while it is held. The move replaces all the
  // speaker's old labels, even with an empty set.
  if (self) {
    auto& table = labelTable();
    std::lock_guard lock(table.mutex);
    table.labels[std::string(speaker)] = std::move(labels);
  }
  std::string result(trimSpace(out));
  return result.empty() ? "nobody else close by" : result;
}

// Returns a copy made under the lock, so the caller can keep using it while a newer list replaces
// the entry. An unknown speaker gives an empty map.
std::map<std::string, std::string> nearbyLabels(std::string_view speaker) {
  auto& table = labelTable();
  std::lock_guard lock(table.mutex);
  auto it = table.labels.find(std::string(speaker));
  return it == table.labels.end() ? std::map<std::string, std::string>{} : it->second;
}

// Takes vehicles in snapshot order, not by distance, and skips those marked Mine. Only vehicles
// with a known name count towards max; the unnamed ones met before the loop stops are summed up in
// one closing item, which can come on top of max.
std::string vehiclesText(const Snapshot& world, int max, double x, double y) {
  std::vector<std::string> items;
  int others = 0;
  for (const VehInfo& v : world.Vehs) {
    if (v.Mine) continue;
    if (static_cast<int>(items.size()) >= max) break;
    std::string name = vehicleInfo(v.MK);
    if (name.empty()) {
      ++others;
      continue;
    }
    // Driving by needs both a driver and a speed above 2. The player's own id is ruled out at the
    // wheel, so "someone" can't mean the player.
    std::string state = v.Sp > 2 && !v.Drv.empty()               ? "driving by"
                        : (!v.Drv.empty() && v.Drv != kPlayerId) ? "someone at the wheel"
                                                                 : "parked";
    if (std::string more = portOf<SensesPort>()->vehicleState(v); !more.empty()) state += ", " + more;
    items.push_back(
        fmt::format("{} ({}, {:.0f} m {})", name, state, std::hypot(v.X - x, v.Y - y), compassDir(x, y, v.X, v.Y)));
  }
  if (others > 0) items.push_back(fmt::format("{} other vehicle(s)", others));
  return joinParts(items, "; ");
}

}  // namespace corvane::dialogue
