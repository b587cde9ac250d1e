/*
 * Checks the reading of the place list, the sentence that describes a position, the weather names
 * and the temperature estimate. A global environment loads the fixture list once before the first
 * test, and the tests that call places() or describeLocation share it. Others pass their own text
 * or vector to parsePlaces and describeLocationIn and so don't depend on that list.
 */
#include "program/gamedata/data.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <fmt/format.h>

namespace corvane {
namespace {

const std::filesystem::path kFixtures = corvane::test::testsRoot() / "program" / "gamedata" / "fixtures";

class PlacesLoaded : public ::testing::Environment {
 public:
  // A fatal failure here makes GoogleTest skip the tests, which would otherwise fail one by one
  // for want of places.
  void SetUp() override { ASSERT_TRUE(loadPlaces(kFixtures / "locations.txt")); }
};
// The variable only gives the call a place to run during static initialization, before the tests
// start. GoogleTest takes ownership of the environment and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlacesLoaded);

TEST(Places, FixtureLinesReadByTheirRules) {
  const auto& list = places();
  ASSERT_EQ(list.size(), 5u) << "comments, blanks, a y of letters and a short line are skipped";
  struct Want {
    std::string name, region, district, category, flags, area;
    double x, y, z;
  } want[] = {
      {"Palm Court", "Vice City", "Little Haiti", "Homes & Apartments", "may-not-exist", "Little Haiti", 0, 0, 10},
      {"The Shack", "Leonida Keys", "Marathon", "Food & Drink", "closed,nickname", "Marathon Key", 10000, 0, 5},
      {"Grassrivers", "Grassrivers", "GRASSRIVERS", "Services", "", "", 0, 10000, 0},  // z of letters: 0
      {"Nowhere Hut", "", "", "Businesses & Other", "", "", -10000, 0, 2},
      {"Old Pier", "Port Gellhorn", "Docks", "Services", "demolished,,nickname", "Docks", 0, -10000, 0},
  };
  // Places keep the order of their lines in the file, so they are compared by position. The size
  // check above has to be fatal, or list[i] could run past the end.
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const Place& p = list[i];
    EXPECT_EQ(p.Name, want[i].name);
    EXPECT_EQ(p.Region, want[i].region) << p.Name;
    EXPECT_EQ(p.District, want[i].district) << p.Name;
    EXPECT_EQ(p.Category, want[i].category) << p.Name;
    EXPECT_EQ(p.Flags, want[i].flags) << p.Name;
    EXPECT_EQ(p.Area, want[i].area) << p.Name;
    EXPECT_EQ(p.X, want[i].x) << p.Name;
    EXPECT_EQ(p.Y, want[i].y) << p.Name;
    EXPECT_EQ(p.Z, want[i].z) << p.Name;
  }
}

TEST(Places, MissingFileChangesNothing) {
  auto before = places().size();
  EXPECT_FALSE(loadPlaces(kFixtures / "no-such-locations.txt"));
  EXPECT_EQ(places().size(), before);
}

TEST(Places, OverlongLineEndsTheReading) {
  std::string text = "1|1|2|3|R|D|C||First\n";
  // The name alone is 65,536 bytes long. Reading stops at this line instead of skipping it, which
  // is why the well-formed third line gives no place.
  text += "2|1|2|3|R|D|C||" + std::string(64 * 1024, 'x') + "\n";
  text += "3|1|2|3|R|D|C||Never read\n";
  auto list = parsePlaces(text);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Name, "First");
}

TEST(Places, NumbersMustBeWholeAndFinite) {
  // The first row shows that exponents are read (1.5e2 is 150) and that an unreadable z doesn't
  // drop a row. An x with trailing letters, nan or inf does, so two of the five rows are left.
  auto list =
      parsePlaces("1|1.5e2|-3|x|R|D|C||Ok\n2|12abc|0|0|R|D|C||Trailing letters\n3|nan|0|0|R|D|C||Not a position\n"
                  "4|inf|0|0|R|D|C||Infinite\n5|+7|0|0|R|D|C||Plus sign\n");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].X, 150);
  EXPECT_EQ(list[0].Y, -3);
  EXPECT_EQ(list[1].Name, "Plus sign");
}

TEST(DescribeLocation, DistanceBandsAndBrackets) {
  // The wording changes at 150, 600 and 2500 m from the nearest place, measured on the map without
  // height. Palm Court has a z of 10, and counting it would turn 149.9 m into 150.2 m and "at"
  // into "near".
  struct Case {
    bool indoors;
    double x, y;
    const char* want;
  } cases[] = {
      {false, 149.9, 0, "at Palm Court (Little Haiti, Vice City), outdoors"},
      {false, 150, 0, "near Palm Court (Little Haiti, Vice City), outdoors"},  // strict comparisons
      {true, 0, 599.9, "near Palm Court (Little Haiti, Vice City), indoors"},
      {false, 0, -600, "somewhere in the area of Palm Court (Little Haiti, Vice City), outdoors"},
      {false, 2499.9, 0, "somewhere in the area of Palm Court (Little Haiti, Vice City), outdoors"},
      {false, 2500, 0, "somewhere in Leonida, outdoors"},           // no district or region past 2500 m
      {false, 0, 10100, "at Grassrivers (Grassrivers), outdoors"},  // district equal to the name is left out
      {true, -10000, 40, "at Nowhere Hut, indoors"},                // neither district nor region
      {false, 10000, 0, "at The Shack (Marathon, Leonida Keys), outdoors"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeLocation(c.indoors, c.x, c.y), c.want) << c.x << ", " << c.y;
}

TEST(DescribeLocation, EqualDistancesGoToTheEarlierPlace) {
  // Both places are 100 m from the origin, so a later place must be strictly nearer to replace the
  // one already found.
  std::vector<Place> list(2);
  list[0].Name = "West";
  list[0].X = -100;
  list[1].Name = "East";
  list[1].X = 100;
  EXPECT_EQ(describeLocationIn(list, false, 0, 0), "at West, outdoors");
}

TEST(DescribeLocation, WithoutPlacesSaysWhatIsMissing) {
  EXPECT_EQ(describeLocationIn({}, true, 1234.5, -99.4),
            "at map position 1234, -99 (no place data: locations.txt is missing from plugins\\Corvane), indoors");
}

TEST(WeatherName, Table) {
  struct Case {
    std::uint32_t hash;
    const char* want;
  } cases[] = {
      {joaat("am_clear"), "Clear"},
      {joaat("AM_Clear"), "Clear"},
      {joaat("am_clear_w"), "Clear"},
      {joaat("am_overcast_bright_sp"), "Bright Overcast"},
      {joaat("am_tropical_storm_su"), "Tropical Storm"},
      {joaat("am_hurricane_au"), "Hurricane"},
      {joaat("am_highpressure_cooln_w"), "High Pressure, Cool Nights"},
      {joaat("am_shower_mixedh_sp"), "Showers, Heavy Clouds"},
      {joaat("am_scattered_cool_clouds_su"), "Scattered Clouds, Cool"},
      {joaat("am_thunder_thick_au"), "Thunder, Thick Clouds"},
      {joaat("overcastdark"), "Dark Overcast"},
      {joaat("sandstorm"), "Sandstorm"},
      {joaat("am_mission_escortmb"), "Escort (Miami Beach)"},
      {joaat("am_mission_takendeal"), "Taken Deal"},
      {0, "unknown"},
      {2748, "unknown weather 0x00000ABC"},
      {joaat("am_hurricane_w"), nullptr},  // not a winter weather: unknown
  };
  for (const auto& c : cases) {
    // A null want stands for the fallback text, built from the hash as eight hex digits. Hash 0
    // has a text of its own without a number.
    std::string want = c.want ? c.want : fmt::format("unknown weather 0x{:08X}", c.hash);
    EXPECT_EQ(weatherName(c.hash), want) << c.hash;
  }
}

TEST(EstimateTempF, DailyCurveAndWeather) {
  // The day climbs from its low at 6 to its high at 15 and falls back over the other fifteen
  // hours, each way along half a cosine wave. Month 0 at 3 o'clock is twelve hours past the high:
  // 60 + 1.53, less 3 for the overcast, gives 58.53.
  struct Case {
    int month, hour;
    const char* weather;
    double want;
  } cases[] = {
      {6, 15, "Clear", 91},
      {6, 6, "Clear", 77},
      {6, 15, "Thunderstorm", 83},
      {6, 15, "Heavy Showers", 91},  // no rule matches "showers"
      {6, 15, "Rain", 85},
      {6, 15, "Bright Overcast", 88},
      {6, 15, "Clear, Cool", 87},
      {6, 15, "snow", 66},
      {12, 15, "Clear", 91},  // outside 0-11: July
      {-1, 6, "Clear", 77},
      {0, 15, "Sunny", 76},
      {0, 6, "Sunny", 60},
      {0, 3, "Light Overcast", 60 + 0.5 * (1 + std::cos(12 * M_PI / 15)) * 16 - 3},
      {3, 10, "Haze", 68 + 0.5 * (1 - std::cos(4 * M_PI / 9)) * 15},
      {3, 23, "Haze", 68 + 0.5 * (1 + std::cos(8 * M_PI / 15)) * 15},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(estimateTempF(c.month, c.hour, c.weather), c.want, 1e-9)
        << c.month << " " << c.hour << " " << c.weather;
}

}  // namespace
}  // namespace corvane
