// The place model over small place lists of its own: the location of a point and its prompt line,
// street names and the streets seen, a person's location, and places named in talk.
#include <map>

#include "program/base/port.h"
#include "program/npcs/senses_port.h"
#include "program/senses/places.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/senses_port.h"
#include "tests/program/senses/senses_fixture.h"

namespace corvane::senses::test {
namespace {

// Street hashes. They come back below as eight upper-case hex digits ("00C0FFEE" keys the labels
// and the streets seen) and as the decimal 12648430 in a snapshot, which is kOceanDrive again.
constexpr std::uint32_t kOceanDrive = 0x00C0FFEE, kWashington = 0x0000BEEF;

struct LocationCase {
  const char* what;
  // Fields are split by "|": x and y are the second and third, the category the seventh, the name
  // the ninth. Empty text leaves usePlaces uncalled.
  const char* places;  // place list lines
  std::uint32_t street, crossing;
  std::int64_t interior;
  const char* text;  // the prompt line
  // Whole metres to the nearest place, so 29.9 is expected as 30; 0 when there is no place.
  double landmarkM;
};

void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.what; }

class Locations : public PlacesTest, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(Locations, GiveTheirPromptLine) {
  const auto& c = GetParam();
  if (*c.places) usePlaces(c.places);
  // The point is the origin, so a place's coordinates give its distance: Quik Mart at (10, 20) is
  // 22.36 m away and counts as 22, while Lemon Park at (60, 80) is 100 m away and loses.
  LocInfo at = locationAt(c.interior, c.street, c.crossing, 0, 0);
  EXPECT_EQ(templates::locationText(at), c.text);
  EXPECT_EQ(at.LandmarkM, c.landmarkM);
}

// The rows sit at the edges of the limits. At 120 m the landmark still reads "at", at 121 m "about
// 121 m from". "Right here" goes by the unrounded distance: 29.9 m and 30 m both give a LandmarkM
// of 30, yet just the first gets it. At 2600 m the area and landmark drop out of the text while
// LandmarkM keeps the distance.
INSTANTIATE_TEST_SUITE_P(
    Table, Locations,
    ::testing::Values(
        LocationCase{"everything",
                     "1|60|80|0|Vice City|Little Haiti|Parks||Lemon Park|Little Haiti\n"
                     "2|10|20|0|Vice City|Little Haiti|Shops||Quik Mart|Little Haiti\n",
                     kOceanDrive, kWashington, 0,
                     "Country: United States, state of Leonida; Area: Vice City, Little Haiti; Street: Ocean Drive "
                     "(near Washington Avenue); Landmark: at Quik Mart; Right here: Quik Mart; outdoors",
                     22},
        LocationCase{"an empty place list", "", kOceanDrive, 0, 5,
                     "Country: United States, state of Leonida; Street: Ocean Drive; indoors", 0},
        LocationCase{"the nearest place 2600 m away", "1|2600|0|0|Vice City|Downtown|Parks||Far Park|Downtown\n", 0, 0,
                     0, "Country: United States, state of Leonida; outdoors", 2600},
        LocationCase{
            "a landmark at 120 m", "1|120|0|0|Vice City|Downtown|Parks||Bay Park|Downtown\n", 0, 0, 0,
            "Country: United States, state of Leonida; Area: Vice City, Downtown; Landmark: at Bay Park; outdoors",
            120},
        LocationCase{"a landmark at 121 m", "1|121|0|0|Vice City|Downtown|Parks||Bay Park|Downtown\n", 0, 0, 0,
                     "Country: United States, state of Leonida; Area: Vice City, Downtown; Landmark: about 121 m from "
                     "Bay Park; outdoors",
                     121},
        LocationCase{"a building at 29.9 m", "1|29.9|0|0|Vice Beach|Vice Beach|Food & Drink||Taco Stop|Vice Beach\n", 0,
                     0, 0,
                     "Country: United States, state of Leonida; Area: Vice Beach; Landmark: at Taco Stop; Right here: "
                     "Taco Stop; outdoors",
                     30},
        LocationCase{"a building at 30 m", "1|30|0|0|Vice Beach|Vice Beach|Food & Drink||Taco Stop|Vice Beach\n", 0, 0,
                     0, "Country: United States, state of Leonida; Area: Vice Beach; Landmark: at Taco Stop; outdoors",
                     30},
        LocationCase{"a street and crossing of one name", "", kOceanDrive, kOceanDrive, 0,
                     "Country: United States, state of Leonida; Street: Ocean Drive; outdoors", 0}));

// Names are tried in the order user label, street table, nearby street-like place. A lookup of a
// hash other than 0 is counted even when it finds no name, and the second half reads those counts
// back.
TEST_F(PlacesTest, AUserLabelWinsAndTheLookupStillCounts) {
  usePlaces("1|100|0|0|Vice City|Downtown|Streets||Collins Avenue|Downtown\n"
            "2|20|0|0|Vice City|Downtown|Shops||Corner Store|Downtown\n"
            "3|130|0|0|Vice City|Downtown|Parks||Bay Park|Downtown\n");
  updateConfig([](Config& c) { c.StreetLabels["00C0FFEE"] = "The Strip"; });
  EXPECT_EQ(streetName(kOceanDrive, 5, 6), "The Strip");
  // Far from the three places the label still holds. This second lookup raises the count to 2 but
  // leaves the stored position at the first one's.
  EXPECT_EQ(streetName(kOceanDrive, 500, 500), "The Strip");
  EXPECT_EQ(streetName(kWashington, 0, 0), "Washington Avenue") << "the street table";
  // 0x1234 has neither label nor table entry. Corner Store at 20 m is nearer but isn't
  // street-like, so Collins Avenue at 100 m gives the name.
  EXPECT_EQ(streetName(0x1234, 0, 0), "Collins Avenue") << "a street-like place within 140 m";
  EXPECT_EQ(streetName(0x1234, -50, 0), "") << "150 m away";
  // Hash 0 stands for no street: it gets no name and no row, which is why three rows are expected
  // below.
  EXPECT_EQ(streetName(0, 0, 0), "");
  Json seen = streetsSeen();
  ASSERT_EQ(seen.size(), 3u);
  std::map<std::string, Json> byHash;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    byHash[seen[i]["hash"]] = seen[i];
    if (i > 0) {
      EXPECT_GE(seen[i - 1]["seen"], seen[i]["seen"]) << "most seen first";
    }
  }
  const Json& strip = byHash["00C0FFEE"];
  EXPECT_EQ(strip["label"], "The Strip");
  EXPECT_EQ(strip["seen"], 2);
  EXPECT_EQ(strip["x"], 5) << "where it was first seen";
  // Nearest first, measured from the first lookup at (5, 6): about 16 m, 95 m and 125 m. From
  // (500, 500) the order would be reversed.
  EXPECT_EQ(strip["near"], "Corner Store · Collins Avenue · Bay Park");
  EXPECT_EQ(byHash["0000BEEF"]["seen"], 1);
  EXPECT_EQ(byHash["0000BEEF"]["label"], "");
  EXPECT_EQ(byHash["00001234"]["seen"], 2);
}

TEST_F(PlacesTest, StreetWordsAreWholeWordsInAnyCase) {
  // The near misses hold a street word inside a longer one: "Broadway" holds "road", "Stadium"
  // starts with "St". "DR." passes in capitals and with its full stop.
  const std::pair<const char*, bool> names[] = {{"Ocean DR.", true}, {"Main St", true},       {"Old Bridge", true},
                                                {"Broadway", false}, {"Streets Mall", false}, {"ROUTE 1", true},
                                                {"Stadium", false},  {"Lemon Park", false}};
  for (auto [name, street] : names) {
    Place p;
    p.Name = name;
    EXPECT_EQ(streetPlace(p), street) << name;
  }
  Place shop;
  shop.Category = "Shops";
  EXPECT_TRUE(buildingPlace(shop));
  shop.Category = "shops";
  EXPECT_FALSE(buildingPlace(shop)) << "the categories are compared as written";
}

TEST_F(PlacesTest, APersonsLocationAndThePlayersThroughTheCatalogue) {
  usePlaces("1|0|0|0|Vice City|Downtown|Parks||Bay Park|Downtown\n");
  auto locationOf = [](std::string_view id) { return portOf<templates::SensesPort>()->locationOf(id); };
  // Bay Park lies at the origin, so its absence here shows that a missing snapshot gives no
  // position instead of (0, 0).
  EXPECT_EQ(templates::locationText(locationOf("player")), "Country: United States, state of Leonida; outdoors")
      << "before the first snapshot";
  const std::string near = entity(1), far = entity(2);
  // 59 m and 61 m lie on both sides of the distance within which a person shares the player's
  // street. Neither person is given a street or interior of their own.
  snap(SnapshotLine()
           .ms(1)
           .player(SnapPlayer().at(0, 0, 0).set("street", 12648430).interior(3))
           .person(SnapPerson(near).human().at(59))
           .person(SnapPerson(far).human().at(61)));
  EXPECT_EQ(locationOf("player").Street, "Ocean Drive");
  EXPECT_EQ(locationOf(near).Street, "Ocean Drive");
  LocInfo away = locationOf(far);
  EXPECT_EQ(away.Street, "") << "61 m from the player";
  EXPECT_EQ(away.LandmarkM, 61);
  EXPECT_TRUE(away.Indoors) << "the interior is always the player's";
  EXPECT_EQ(locationOf(entity(3)).LandmarkM, 0) << "someone not in the snapshot is where the player is";
  // The text joins two names of the nearest place, both "Downtown" in this list. At 2600 m the
  // place is too far to name a district.
  EXPECT_EQ(portOf<npcs::SensesPort>()->districtNear(10, 0), "Downtown Downtown");
  EXPECT_EQ(portOf<npcs::SensesPort>()->districtNear(2600, 0), "");
}

struct PlaceCase {
  const char* what;
  const char* query;
  bool snapshot;
  // A miss can still carry a name: the best candidate comes back with found false.
  const char* name;  // the answer's name
  bool found;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.what; }

class NamedPlaces : public PlacesTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(NamedPlaces, AreFound) {
  const auto& c = GetParam();
  usePlaces("1|100|0|0|Vice City|Ocean Beach|Food & Drink||Ocean Drive Diner|Ocean Beach\n"
            "2|5000|0|0|Vice City|Downtown|Food & Drink||Cafe Rio North|Downtown\n"
            "3|100|0|0|Vice City|Downtown|Food & Drink||Cafe Rio South|Downtown\n"
            "4|200|0|0|Vice City|Downtown|Shops||Alpha Bravo Charlie|Downtown\n"
            "5|0|100|0|Towns|Port Gellhorn|Services||Gellhorn Pier|Port Gellhorn\n");
  if (c.snapshot) snap(SnapshotLine().ms(1).player(SnapPlayer().at(0, 0, 4)));
  FoundPlace got = resolvePlace(c.query, entity(1));
  EXPECT_EQ(got.place.Name, c.name) << c.what;
  EXPECT_EQ(got.found, c.found) << c.what;
}

// The two eight-word rows ask the same query. Without a snapshot it scores 1.5, just enough; with
// one, the 200 m to Alpha Bravo Charlie bring it to 1.49, and the name comes back with found
// false.
INSTANTIATE_TEST_SUITE_P(
    Table, NamedPlaces,
    ::testing::Values(PlaceCase{"the name", "ocean drive diner", false, "Ocean Drive Diner", true},
                      PlaceCase{"part of a name", "Drive Din", false, "Ocean Drive Diner", true},
                      PlaceCase{"two names hold it: the nearer wins", "cafe rio", true, "Cafe Rio South", true},
                      PlaceCase{"words of the district", "gellhorn services", false, "Gellhorn Pier", true},
                      PlaceCase{"3 of 8 words score exactly 1.5", "alpha bravo charlie delta echo foxtrot golf hotel",
                                false, "Alpha Bravo Charlie", true},
                      PlaceCase{"1.49 tries the districts, and without one is not found",
                                "alpha bravo charlie delta echo foxtrot golf hotel", true, "Alpha Bravo Charlie",
                                false},
                      PlaceCase{"a district after \"the\"", "The Little Hai", true, "Little Haiti", true},
                      PlaceCase{"here, in capitals with blanks", "  HERE ", true, "where Vic is", true},
                      PlaceCase{"here without a snapshot is a word", "here", false, "", false},
                      PlaceCase{"an empty query", "   ", true, "", false}));

TEST_F(PlacesTest, ADistrictPointIsAPlaceOfItsOwn) {
  snap(SnapshotLine().ms(1).player(SnapPlayer().at(0, 0)));
  // This test has set no place list yet: a district point answers, and comes back as a Place with
  // coordinates of its own.
  FoundPlace d = resolvePlace("transversal");
  ASSERT_TRUE(d.found);
  EXPECT_EQ(d.place.Category, "district");
  EXPECT_EQ(d.place.District, "Transversal");
  EXPECT_EQ(d.place.X, 1000);
  FoundPlace here = resolvePlace("me");
  EXPECT_EQ(here.place.Z, 0);
  // A destination spoken in talk, as a planned ride asks for it for its driver.
  usePlaces("1|100|0|0|Vice City|Ocean Beach|Food & Drink||Ocean Drive Diner|Ocean Beach\n");
  FoundPlace diner = resolvePlace("the ocean drive diner", entity(1));
  ASSERT_TRUE(diner.found);
  EXPECT_EQ(diner.place.Name, "Ocean Drive Diner");
  // The player's position is known, but no place or district matches, and the position isn't used
  // as a fallback.
  EXPECT_FALSE(resolvePlace("zzz", entity(1)).found);
}

}  // namespace
}  // namespace corvane::senses::test
