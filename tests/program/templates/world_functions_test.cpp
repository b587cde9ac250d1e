// The categories "World" and "Player": the game clock and the computer's, the weather, places, and the
// questions about the player, before and after the first snapshot.
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "program/base/port.h"
#include "program/npcs/npcstore.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/senses_port.h"
#include "tests/program/templates/world_fixture.h"

namespace corvane::templates::test {
namespace {

using namespace std::chrono_literals;

class WorldFunctions : public WorldTest {
 protected:
  // The clock comes in by value and is moved into the line, so a caller's table entry stays whole
  // for its failure message.
  static void clockAt(nlohmann::ordered_json clock) {
    snap(SnapshotLine().player(SnapPlayer().set("x", 0)).set("clock", std::move(clock)));
  }
};

// No snapshot is fed here, so each function has to answer from its defaults and the configuration,
// where the fixture set the name Vic. The country uses a raw string with its own delimiter because
// its text holds a closing bracket followed by a quote, which would end a plain one.
TEST_F(WorldFunctions, BeforeTheFirstSnapshot) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"player", R"({"UUID":"player","__str__":"Vic","isPlayer":true,"name":"Vic"})"},
      {"get_wanted_level", "null"},
      {"player_in_vehicle", "false"},
      {"player_is_armed", "false"},
      {"player_is_aiming", "false"},
      {"player_is_shooting", "false"},
      {"player_in_combat", "false"},
      {"player_looking_at_vehicle", "false"},
      {"get_player_target", R"("")"},
      {"get_location", R"({"country":"United States","district":"","indoors":false,"landmark":"","landmark_m":0,)"
                       R"("region":"","state":"Leonida","street":""})"},
      {"currentWeather", R"({"name":"unknown"})"},
      {"gameTime", R"("")"},
      {"short_time", R"("")"},
      {"gameTimeJson", "{}"},
      {"location", R"("")"},
      {"is_indoors", "false"},
      {"get_country", R"x("United States (Leonida)")x"},
      {"get_inventory", "null"},
  };
  // Comparing JSON keeps the kinds apart: an unknown wanted level is null, while a missing target
  // is an empty text and the yes-or-no questions are a real false.
  for (const auto& c : cases) EXPECT_EQ(json(call(c.name)), c.expected) << c.name;
}

// The text depends on nothing but the LocInfo passed in, so this test needs no world and does
// without the fixture.
TEST(LocationText, TheLineThePromptsRead) {
  // Each case starts from a fresh unknown place and names just the fields that differ, so the
  // country and state in the expected texts come from locationUnknown.
  auto at = [](auto change) {
    LocInfo l = locationUnknown("player");
    change(l);
    return l;
  };
  struct Case {
    LocInfo where;
    std::string text;
  } cases[] = {
      {locationUnknown("player"), "Country: United States, state of Leonida; outdoors"},
      {at([](LocInfo& l) {
         l.Region = "Vice Beach";
         l.District = "Ocean Drive";
         l.Street = "Ocean Dr";
         l.Crossing = "5th St";
         l.Landmark = "the pier";
         // 120 m still reads as being at the landmark, while the 480.4 m of the next case is
         // spelled out as a distance.
         l.LandmarkM = 120;
         l.Building = "Sunny Diner";
         l.Indoors = true;
       }),
       "Country: United States, state of Leonida; Area: Vice Beach, Ocean "
       "Drive; Street: Ocean Dr (near 5th St); "
       "Landmark: at the pier; Right here: Sunny Diner; indoors"},
      {at([](LocInfo& l) {
         l.Region = "Downtown";
         // A district with the same name as its region is written once, where the case above lists
         // both.
         l.District = "Downtown";
         l.Landmark = "the tower";
         l.LandmarkM = 480.4;
       }),
       "Country: United States, state of Leonida; Area: Downtown; Landmark: "
       "about 480 m from the tower; outdoors"},
  };
  for (const auto& c : cases) EXPECT_EQ(locationText(c.where), c.text);
}

// The cases sit on the edges of the wording. Hours 0 and 12 both show as 12, and 4:59 is still
// late night while 5:00 is early morning. Days count from 0 for Sunday, and 7 or -1 gives an empty
// name. Months count from 0 for January, so 11 is December; 12 gives December too, and 13 and -1
// give July.
TEST_F(WorldFunctions, TheGameClockInWords) {
  struct Case {
    nlohmann::ordered_json clock;
    std::string shortTime;
    std::string json;
  } cases[] = {
      {{{"h", 0}, {"m", 5}, {"dow", 0}, {"day", 1}, {"mon", 0}, {"yr", 2026}},
       "12:05 AM",
       R"({"day":1,"dayOfWeek":"Sunday","hour":0,"minute":5,"month":"January","timeOfDay":"late night","year":2026})"},
      {{{"h", 4}, {"m", 59}, {"dow", 6}, {"day", 2}, {"mon", 11}, {"yr", 2026}},
       "4:59 AM",
       R"({"day":2,"dayOfWeek":"Saturday","hour":4,"minute":59,"month":"December","timeOfDay":"late night","year":2026})"},
      {{{"h", 5}, {"m", 0}, {"dow", 7}, {"day", 3}, {"mon", 12}, {"yr", 2026}},
       "5:00 AM",
       R"({"day":3,"dayOfWeek":"","hour":5,"minute":0,"month":"December","timeOfDay":"early morning","year":2026})"},
      {{{"h", 12}, {"m", 30}, {"dow", 1}, {"day", 4}, {"mon", 13}, {"yr", 2026}},
       "12:30 PM",
       R"({"day":4,"dayOfWeek":"Monday","hour":12,"minute":30,"month":"July","timeOfDay":"midday","year":2026})"},
      {{{"h", 13}, {"m", 0}, {"dow", -1}, {"day", 5}, {"mon", -1}, {"yr", 2026}},
       "1:00 PM",
       R"({"day":5,"dayOfWeek":"","hour":13,"minute":0,"month":"July","timeOfDay":"midday","year":2026})"},
      {{{"h", 20}, {"m", 1}, {"dow", 5}, {"day", 6}, {"mon", 5}, {"yr", 2026}},
       "8:01 PM",
       R"({"day":6,"dayOfWeek":"Friday","hour":20,"minute":1,"month":"June","timeOfDay":"evening","year":2026})"},
      {{{"h", 21}, {"m", 41}, {"dow", 5}, {"day", 6}, {"mon", 5}, {"yr", 2026}},
       "9:41 PM",
       R"({"day":6,"dayOfWeek":"Friday","hour":21,"minute":41,"month":"June","timeOfDay":"night","year":2026})"},
  };
  for (const auto& c : cases) {
    // Each snapshot takes the place of the one before, so the cases can share one world.
    clockAt(c.clock);
    EXPECT_EQ(render("{{ short_time() }}"), c.shortTime) << c.clock;
    EXPECT_EQ(json(call("gameTimeJson")), c.json) << c.clock;
  }
}

TEST_F(WorldFunctions, TheComputersClock) {
  // The expected text is a local time, so the zone is pinned to UTC; tzset makes the C library
  // take up the changed variable. The setting holds for the whole process, not just for this test.
  setenv("TZ", "UTC", 1);
  tzset();
  // Forward to the next 09:05 UTC.
  auto now = std::chrono::floor<std::chrono::minutes>(testClock().now());
  auto day = std::chrono::floor<std::chrono::days>(now);
  auto target = day + 9h + 5min;
  // The clock is moved forward only. If it already shows 10:00, today's 09:05 has passed and the
  // target becomes tomorrow's. Because now is cut to the minute, 09:05:30 counts as 09:05 and also
  // moves on a day, which keeps the step below from being negative.
  if (target <= now) target += std::chrono::days(1);
  // The step is measured from the uncut time, so leftover seconds are absorbed and the clock lands
  // on 09:05 exactly.
  testClock().advance(target - testClock().now());
  EXPECT_EQ(render("{{ currentTime() }}"), "09:05");
}

TEST_F(WorldFunctions, TheWeatherNowAndComing) {
  // Clear turning into rain, more than half way, and rain falling.
  snap(SnapshotLine()
           .player(SnapPlayer().set("x", 0))
           .set("weather", {{"prev", joaat("am_clear")}, {"next", joaat("am_rain")}, {"mix", 0.6}, {"rain", 0.2}}));
  // The hash is written as eight capital hex digits, with leading zeros kept.
  const std::string clearHash = fmt::format("{:08X}", joaat("am_clear"));
  // With the mix at 0.6 the name is already that of the coming weather, while the hash is still
  // that of the previous one. The temperature stays empty until a port supplies it.
  EXPECT_EQ(json(call("currentWeather")),
            R"({"hash":")" + clearHash + R"(","name":"Rain","next":"Rain","raining":true,"temperature":""})");
  // The senses and the context texts, once they are there, give the words.
  struct WeatherWords : SensesPort {
    WeatherNow weatherNow(const Snapshot&) override { return WeatherNow{"Rain, light rain", true, ""}; }
  };
  portOf<SensesPort>().replace(std::make_shared<WeatherWords>());
  struct ContextTexts : DialoguePort {
    // The returned text repeats the weather it was handed, so the expected result shows that the
    // words from the senses port are passed on to this one.
    std::string temperatureText(const Snapshot& w, const std::string& weather) override {
      return weather + " at " + std::to_string(w.Clock.H);
    }
  };
  portOf<DialoguePort>().replace(std::make_shared<ContextTexts>());
  EXPECT_EQ(render("{{ currentWeather().name }}|{{ currentWeather().temperature }}"),
            "Rain, light rain|Rain, light rain at 0");
}

TEST_F(WorldFunctions, PlacesComeFromThePlaceModel) {
  snap(SnapshotLine().player(SnapPlayer().at(0, 0).interior(0)).person(SnapPerson(entity(1)).at(100).human()));
  // This is the answer before the port is replaced: the place has a name, but there is no street.
  EXPECT_EQ(render("{{ location() }}|{{ is_indoors() }}|{{ get_street() }}"),
            "at Palm Court (Little Haiti, Vice City), outdoors|false|");
  struct PlaceModel : SensesPort {
    std::vector<std::string> asked;
    LocInfo locationOf(std::string_view id) override {
      asked.emplace_back(id);
      LocInfo place;
      place.Street = id.empty() ? "Ocean Drive" : "";
      place.Crossing = id.empty() ? "5th Street" : "";
      // The distance has to reach the template as a whole number: the expected text has 12, where
      // a fraction value would print as 12.0.
      place.LandmarkM = 12.0;
      return place;
    }
  };
  // The test keeps its own shared pointer so that it can still read asked after handing the port
  // over.
  auto places = std::make_shared<PlaceModel>();
  portOf<SensesPort>().replace(places);
  const Map vars{{"x", S(entity(1))}};
  EXPECT_EQ(render("{{ get_location().street }}/{{ get_location().crossing }}/{{ get_location().landmark_m }}", vars),
            "Ocean Drive/5th Street/12");
  EXPECT_EQ(json(jGet(call("get_location", {S(entity(1))}), "crossing")), "null");  // no entry when empty
  EXPECT_EQ(render("[{{ get_street(x) }}]", vars), "[]");
  // The id given in the template has to reach the port unchanged; a call that fell back to the
  // player would leave an empty id here.
  EXPECT_EQ(places->asked.back(), entity(1));
}

TEST_F(WorldFunctions, TheWorldBlockIsTheContextTexts) {
  struct ContextTexts : DialoguePort {
    std::vector<bool> hadWorld;
    // The pointer is null until a snapshot has arrived, so an implementation has to check it
    // before reading the world.
    std::string worldContext(const Snapshot* w) override {
      hadWorld.push_back(w != nullptr);
      return w ? "Place: somewhere" : "No game data yet.";
    }
  };
  auto texts = std::make_shared<ContextTexts>();
  portOf<DialoguePort>().replace(texts);
  EXPECT_EQ(render("{{ world_context() }}"), "No game data yet.");
  snap(SnapshotLine().player(SnapPlayer().set("x", 0)));
  EXPECT_EQ(render("{{ world_context() }}"), "Place: somewhere");
  // Exactly two entries also show that one render asks for the text once.
  EXPECT_EQ(texts->hadWorld, (std::vector<bool>{false, true}));
}

// The target and the aiming answer follow the aim field, and the vehicle answer follows look. In
// the third case the player looks at entity 7 without aiming, so there is a vehicle but no target.
TEST_F(WorldFunctions, WhatThePlayerDoesAndAimsAt) {
  struct Case {
    nlohmann::ordered_json player;  // the player's fields besides the position and the wanted level
    std::string target, aiming, lookingAtVehicle;
  } cases[] = {
      {{{"aim", "00000000000000000000000000000000"}}, "", "false", "false"},
      {{{"aim", entity(2)}, {"look", {{"t", 1}, {"id", entity(2)}}}}, entity(2), "true", "false"},
      {{{"look", {{"t", 2}, {"id", entity(7)}}}}, "", "false", "true"},
      {{{"look", {{"t", 2}, {"id", ""}}}}, "", "false", "false"},
      {{{"look", {{"t", 3}, {"id", entity(7)}}}}, "", "false", "false"},
  };
  for (const auto& c : cases) {
    // A new player for each case keeps the aim or look of an earlier one from leaking in.
    SnapPlayer player;
    player.set("x", 0).wanted(4);
    for (const auto& [key, value] : c.player.items()) player.set(key, value);
    snap(SnapshotLine().player(player));
    EXPECT_EQ(render("{{ get_player_target() }}|{{ player_is_aiming() }}|{{ player_looking_at_vehicle() }}"),
              c.target + "|" + c.aiming + "|" + c.lookingAtVehicle)
        << c.player;
  }
  // The last snapshot of the loop is still current, and with it the level is a number instead of
  // the null given before the first snapshot.
  EXPECT_EQ(json(call("get_wanted_level")), "4");
}

// Person 3 is a guard but no follower and must be left out; person 1 follows without being a guard
// and must be listed. Person 1 is also absent from the second snapshot, so the list cannot be
// drawn from the latest snapshot alone.
TEST_F(WorldFunctions, FollowersByTheirOwnFlagMostRecentlySeenFirst) {
  auto ped = [](int n, bool follower, bool guard) {
    return SnapPerson(entity(n)).human().set("follower", follower).set("guard", guard);
  };
  snap(SnapshotLine().player(SnapPlayer().at(0)).person(ped(1, true, false)));
  // The second between the snapshots gives persons 1 and 2 different times of being seen, and the
  // expected order rests on that.
  testClock().advance(1s);
  snap(SnapshotLine().player(SnapPlayer().at(0)).person(ped(2, true, true)).person(ped(3, false, true)));
  // The names are set after the snapshots, on the records of the NPC store, and the list has to
  // pick them up from there.
  npcs::withNPC(entity(1), [](npcs::NPC& n) { n.Name = "One"; });
  npcs::withNPC(entity(2), [](npcs::NPC& n) { n.Name = "Two"; });
  EXPECT_EQ(json(call("get_followers")), R"([{"UUID":")" + entity(2) + R"(","isBodyguard":true,"name":"Two"},)" +
                                             R"({"UUID":")" + entity(1) + R"(","isBodyguard":false,"name":"One"}])");
}

}  // namespace
}  // namespace corvane::templates::test
