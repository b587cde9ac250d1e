// The catalogue's categories "World" and "Player": where people are, the weather, the game clock and
// the computer's, the world block, and questions about the player.
#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "platform/localtime.h"
#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/gamedata/data.h"
#include "program/npcs/npcstore.h"
#include "program/templates/catalogue.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/senses_port.h"

namespace corvane::templates {

namespace {

// Answers template calls about place, weather, time and the player, and adds those functions to
// the catalogue. The register functions at the end hand each one to deco, wrapped in never. When a
// template calls one, it reads the current snapshot, asks a port or looks in the shared player
// object, and packs the answer into a Value. The snapshot can be null, so a function that reads
// its fields tests it first and gives an empty, false or "unknown" answer instead. The functions
// after the unnamed namespace that register nothing work from their arguments alone.
Value text(std::string s) { return Value::string(std::move(s)); }

// The port is looked up on each call, not at registration, so the catalogue can be registered
// before the port is filled.
LocInfo locationOf(std::string_view id) { return portOf<SensesPort>()->locationOf(id); }

WeatherNow weatherNow(const Snapshot& world) { return portOf<SensesPort>()->weatherNow(world); }

Value currentWeather(const List&) {
  SnapshotPtr world = currentWorld();
  if (!world) return Value::map(Map{{"name", text("unknown")}});
  WeatherNow now = weatherNow(*world);
  const Weather& w = world->WeatherState;
  // The name and the rain flag come from the port, while next and hash come straight from the
  // snapshot. The hash is Prev as eight upper-case hex digits: 255 gives "000000FF".
  return Value::map(Map{{"name", text(now.Text)},
                        {"raining", Value::boolean(now.Raining)},
                        {"next", text(weatherName(static_cast<std::uint32_t>(w.Next)))},
                        {"temperature", text(portOf<DialoguePort>()->temperatureText(*world, now.Text))},
                        {"hash", text(fmt::format("{:08X}", static_cast<std::uint32_t>(w.Prev)))}});
}

// Months count from 0, so 0 is January and 11 December. 12 also gives December and any other
// number July, so the result is never empty.
std::string_view monthName(std::int64_t month) {
  static constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
  if (month >= 0 && month <= 11) return kMonths[month];
  return month == 12 ? "December" : "July";
}

// Days count from 0 for Sunday. A number outside 0 to 6 gives an empty name.
std::string_view weekdayName(std::int64_t day) {
  static constexpr std::string_view kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
  return day >= 0 && day <= 6 ? kDays[day] : std::string_view();
}

// The tests must stay in rising order, since each relies on the earlier ones having failed: 4 is
// late night, 5 early morning, 12 midday, and 21 onwards night.
std::string_view timeOfDay(std::int64_t hour) {
  if (hour < 5) return "late night";
  if (hour < 8) return "early morning";
  if (hour < 12) return "morning";
  if (hour < 14) return "midday";
  if (hour < 18) return "afternoon";
  if (hour < 21) return "evening";
  return "night";
}

Value shortTime(const List&) {
  SnapshotPtr world = currentWorld();
  if (!world) return text("");
  std::int64_t h = world->Clock.H, m = world->Clock.M;
  // The remainder of a negative number is negative in C++, so 12 is added and the remainder taken
  // again to stay within 0 to 11. Hour 21 gives 9; hours 0 and 12 both give 0, which is printed as
  // 12.
  std::int64_t twelve = (h % 12 + 12) % 12;
  return text(fmt::format("{}:{:02d} {}", twelve == 0 ? 12 : twelve, m, h < 12 ? "AM" : "PM"));
}

Value gameTimeJson(const List&) {
  SnapshotPtr world = currentWorld();
  if (!world) return Value::map({});
  const GameClock& c = world->Clock;
  return Value::map(Map{{"hour", Value::integer(c.H)},
                        {"minute", Value::integer(c.M)},
                        {"day", Value::integer(c.Day)},
                        {"month", text(std::string(monthName(c.Mon)))},
                        {"year", Value::integer(c.Yr)},
                        {"dayOfWeek", text(std::string(weekdayName(c.DOW)))},
                        {"timeOfDay", text(std::string(timeOfDay(c.H)))}});
}

Value currentTime(const List&) {
  // The time comes from the program's clock() and needs no snapshot, so this answers even before a
  // game is loaded.
  std::time_t now = std::chrono::system_clock::to_time_t(clock().now());
  std::tm local = platform::localTime(now);
  return text(fmt::format("{:02d}:{:02d}", local.tm_hour, local.tm_min));
}

Value location(const List&) {
  SnapshotPtr world = currentWorld();
  if (!world) return text("");
  const Player& me = world->PlayerState;
  return text(describeLocation(me.Interior != 0, me.X, me.Y));
}

Value worldContext(const List&) {
  SnapshotPtr world = currentWorld();
  // The pointer may be null here and is passed on as such. The local variable keeps the snapshot
  // alive until the call returns.
  return text(portOf<DialoguePort>()->worldContext(world.get()));
}

// The player flag under key: false when absent (before the first snapshot).
TemplateFunction playerFlag(std::string_view key) {
  // The lambda keeps only a view of the key, so the key must outlive the registered function; the
  // string literals passed below do.
  return never([key](const List&) { return Value::boolean(jTruthy(jGet(playerObjectOnce(), key))); });
}

Value lookingAtVehicle(const List&) {
  SnapshotPtr world = currentWorld();
  if (!world || !world->PlayerState.LookAt) return Value::boolean(false);
  const Look& look = *world->PlayerState.LookAt;
  // Only a look with T equal to 2 and a non-empty ID counts; a snapshot without LookAt has already
  // given false.
  return Value::boolean(look.T == 2 && !look.ID.empty());
}

Value playerTarget(const List&) {
  std::string aim = jString(jGet(playerObjectOnce(), "aimTarget"));
  // Aiming at the player's own id counts as having no target.
  return text(aim == kPlayerId ? std::string() : std::move(aim));
}

Value followers(const List&) {
  List out;
  // Following alone decides who is listed. Guard is only reported, so a guard who is not following
  // is left out.
  for (const npcs::NPC& npc : npcs::npcsWhere([](const npcs::NPC& n) { return n.Following; }))
    out.push_back(
        Value::map(Map{{"UUID", text(npc.ID)}, {"name", text(npc.Name)}, {"isBodyguard", Value::boolean(npc.Guard)}}));
  return Value::list(std::move(out));
}

}  // namespace

// The id is ignored. Country and State are filled because locationText prints them
// unconditionally; the other fields keep their defaults.
LocInfo locationUnknown(std::string_view) {
  LocInfo nowhere;
  nowhere.Country = "United States";
  nowhere.State = "Leonida";
  return nowhere;
}

// Empty parts are left out with their labels. With only Region "Keys", Landmark "Pier" and
// LandmarkM 250 added to the unknown location, the text is "Country: United States, state of
// Leonida; Area: Keys; Landmark: about 250 m from Pier; outdoors".
std::string locationText(const LocInfo& at) {
  std::string out = "Country: " + at.Country + ", state of " + at.State;
  if (!at.Region.empty()) {
    out += "; Area: " + at.Region;
    // A district with the region's name is not repeated, and a district without a region is not
    // shown.
    if (!at.District.empty() && at.District != at.Region) out += ", " + at.District;
  }
  if (!at.Street.empty()) {
    out += "; Street: " + at.Street;
    if (!at.Crossing.empty()) out += " (near " + at.Crossing + ")";
  }
  if (!at.Landmark.empty())
    out +=
        "; Landmark: " + (at.LandmarkM <= 120 ? std::string("at") : fmt::format("about {:.0f} m from", at.LandmarkM)) +
        " " + at.Landmark;
  if (!at.Building.empty()) out += "; Right here: " + at.Building;
  out += at.Indoors ? "; indoors" : "; outdoors";
  return out;
}

WeatherNow weatherOfSnapshot(const Snapshot& world) {
  const Weather& w = world.WeatherState;
  // The weather changes over halfway through the blend: a Mix of 0.4 still gives Prev, 0.5 gives
  // Next, and a missing Mix gives Prev.
  std::int64_t now = w.Mix && *w.Mix >= 0.5 ? w.Next : w.Prev;
  // Rain is judged by its own amount, not by the weather's name; a missing amount means dry.
  return WeatherNow{weatherName(static_cast<std::uint32_t>(now)), w.Rain && *w.Rain >= 0.05, ""};
}

void registerLocationFunctions() {
  constexpr std::string_view W = "World";
  deco(W, "get_location", "actor?", "object",
       never([](const List& a) { return jValue(toJson(locationOf(argActor(a, 0)))); }),
       "Where the actor (or the player) is: country, state, region, district, street, crossing, landmark, building, "
       "indoors.",
       "{{ get_location(npc.UUID).street }}");
  deco(W, "get_street", "actor?", "string",
       never([](const List& a) { return text(locationOf(argActor(a, 0)).Street); }),
       "The street the actor (or the player) is on.");
  // This is fixed text that asks no port, so a change to the country or state in locationUnknown
  // must be made here too.
  deco(W, "get_country", "", "string", never([](const List&) { return text("United States (Leonida)"); }),
       "The country (and state).");
}

void registerPlayerFunctions() {
  constexpr std::string_view P = "Player";
  deco(P, "player", "", "object", never([](const List&) { return playerObjectOnce(); }),
       "The player (also available as the variable player): name, gender, health, wantedLevel, inVehicle, isArmed, "
       "isAiming, state, items.",
       "{{ player.name }}");
  // The level is passed on as stored, whereas playerFlag turns its member into a boolean.
  deco(P, "get_wanted_level", "", "number", never([](const List&) { return jGet(playerObjectOnce(), "wantedLevel"); }),
       "The player's wanted stars (0-5).");
  deco(P, "player_in_vehicle", "", "bool", playerFlag("inVehicle"), "The player is in a vehicle.");
  deco(P, "player_is_armed", "", "bool", playerFlag("isArmed"), "The player holds a weapon.");
  deco(P, "player_looking_at_vehicle", "", "bool", never(lookingAtVehicle),
       "The player is looking at a vehicle (the camera is on one).");
  deco(P, "player_is_aiming", "", "bool", playerFlag("isAiming"), "The player is aiming at someone.");
  deco(P, "player_is_shooting", "", "bool", playerFlag("isShooting"), "The player is shooting.");
  deco(P, "player_in_combat", "", "bool", playerFlag("isInCombat"), "The player is fighting.");
  deco(P, "get_player_target", "", "string", never(playerTarget),
       "UUID of the ped the player aims at (empty if none).");
  deco(P, "get_followers", "", "list", never(followers), "The player's current followers and bodyguards.");
}

void registerWorldFunctions() {
  constexpr std::string_view W = "World";
  deco(W, "currentWeather", "", "object", never(currentWeather), "Weather now: name, next, temperature (estimated).",
       "{{ currentWeather().name }}");
  deco(W, "gameTime", "", "string", never([](const List&) {
         SnapshotPtr world = currentWorld();
         return text(world ? portOf<DialoguePort>()->clockText(*world) : std::string());
       }),
       "In-game date and time, written out.");
  deco(W, "currentTime", "", "string", never(currentTime), "Real-world time (HH:MM).");
  deco(W, "short_time", "", "string", never(shortTime), "In-game time like 9:41 PM.");
  deco(W, "gameTimeJson", "", "object", never(gameTimeJson),
       "In-game clock: hour, minute, day, month, year, dayOfWeek, timeOfDay.");
  deco(W, "location", "", "string", never(location), "Where the player is (district / interior).");
  deco(W, "is_indoors", "", "bool", playerFlag("isIndoors"), "The player is inside an interior.");
  deco(W, "world_context", "", "string", never(worldContext),
       "Corvane's standard world block (place, time, weather, player).");
}

}  // namespace corvane::templates
