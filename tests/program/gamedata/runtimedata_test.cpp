/*
 * Checks the tables read from the runtime folder, the lookups on them and the text helpers used
 * for names and keys. A global environment loads the place list and then the runtime tables once,
 * and the tests on tables, places, vehicles and spots read that shared result without changing it.
 * The remaining tests call helpers such as readTSV, normKey or findRuntimeDataDir with input of
 * their own, some of it in temporary folders.
 */
#include "program/gamedata/runtimedata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "program/gamedata/data.h"
#include "program/base/log.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

const std::filesystem::path kFixtures = corvane::test::testsRoot() / "program" / "gamedata" / "fixtures";

// The place list first (as at start), then the runtime tables from the fixture folder.
class RuntimeLoaded : public ::testing::Environment {
 public:
  void SetUp() override {
    // This must come before the runtime load, which adds its spots behind the places already
    // there. The other way round, the spot "PALM COURT" would find no place of that name to match,
    // and the added places wouldn't start at index 5.
    ASSERT_TRUE(loadPlaces(kFixtures / "locations.txt"));
    loadRuntimeDataFrom(kFixtures / "gamedata" / "runtime");
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new RuntimeLoaded);

TEST(RuntimeData, LoadLogsTheCounts) {
  auto log = recentLog();
  auto hit = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.find("runtime game data: ") != std::string::npos;
  });
  ASSERT_NE(hit, log.end());
  // The logged numbers can be higher than the table sizes: 7 streets and 4 vehicles here, against
  // 3 entries in each of the two tables.
  EXPECT_NE(hit->find("runtime game data: 7 streets, 4 vehicles, 3 districts points, 8 shops & places (4 new)"),
            std::string::npos)
      << *hit;
  // The guard is shared with loadRuntimeDataFrom, so this call doesn't even log that it found no
  // folder. Another load would leave a second line and make the count 2.
  loadRuntimeData();  // a second load does nothing
  auto again = recentLog();
  EXPECT_EQ(std::count_if(again.begin(), again.end(),
                          [](const std::string& l) { return l.find("runtime game data") != std::string::npos; }),
            1);
}

TEST(RuntimeData, TablesByTheirRowRules) {
  EXPECT_EQ(streetNames().size(), 3u);
  EXPECT_EQ(streetNames().at(0x1A2B), "Southside");
  EXPECT_EQ(streetNames().at(0xC0FFEE), "Ocean Drive");    // escaped tab read as a blank
  EXPECT_EQ(streetNames().at(0x7), "Avenida of the Mar");  // CR removed
  EXPECT_EQ(vehicleTable().size(), 3u);
  // Fatal, because the entries are read by index below. Unlike the street and weapon tables, which
  // are looked up by hash, this one keeps an order.
  ASSERT_EQ(districtPoints().size(), 3u);
  EXPECT_EQ(districtPoints()[0].Name, "Downtown");
  EXPECT_EQ(districtPoints()[1].Name, "Beach NW");
  EXPECT_EQ(districtPoints()[2].Name, "NOVO District");
  EXPECT_EQ(districtPoints()[2].X, 0);  // unreadable numbers give 0
  EXPECT_EQ(spotTable().size(), 8u);
  EXPECT_EQ(weaponNames().size(), 2u);
  EXPECT_EQ(weaponNames().at(0x1B06D571), "Pistol");  // the later file's row replaces the earlier one
  EXPECT_EQ(weaponNames().at(0xDD5DF8D9), "Machete");
}

TEST(RuntimeData, SpotsAndTheirKinds) {
  const auto& spots = spotTable();
  // Gives the first spot with exactly this name, or end(). That is why a name is checked against
  // end() before its fields are read.
  auto find = [&](std::string_view name) {
    return std::find_if(spots.begin(), spots.end(), [&](const rtSpot& s) { return s.Name == name; });
  };
  ASSERT_NE(find("Lembrancas"), spots.end());
  EXPECT_EQ(find("Lembrancas")->Kind, "souvenir store");  // the row's own type wins over the file's kind
  ASSERT_NE(find("Diner of the Mar"), spots.end());
  EXPECT_EQ(find("Diner of the Mar")->Kind, "food place");
  EXPECT_EQ(find("Diner of the Mar")->Z, 4);
  EXPECT_EQ(find("Twin Burger")->Z, 0);       // a z of letters is height 0
  EXPECT_EQ(find("Zero Spot"), spots.end());  // x and y both 0
  EXPECT_EQ(find("EV charger")->Kind, "EV charger");
}

TEST(RuntimeData, PlacesAddedFromSpots) {
  const auto& list = places();
  // Eight spots give four places: the second Twin Burger, "PALM COURT", the EV charger and the
  // area Park Central add nothing.
  ASSERT_EQ(list.size(), 5u + 4u);
  struct Want {
    const char* name;
    const char* district;
    const char* category;
  } want[] = {
      {"Diner of the Mar", "Downtown", "Food & Drink"},
      {"Twin Burger", "Downtown", "Food & Drink"},  // two spots of one name: one place
      {"Lembrancas", "Downtown", "Businesses & Other"},
      {"Bank of the Sol", "Downtown", "Services"},
  };
  // The first five entries come from locations.txt, so the added ones start at index 5, in the
  // order in which their names first appear. Region and flags stay empty for them.
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const Place& p = list[5 + i];
    EXPECT_EQ(p.Name, want[i].name);
    EXPECT_EQ(p.District, want[i].district) << p.Name;
    EXPECT_EQ(p.Category, want[i].category) << p.Name;
    EXPECT_EQ(p.Region, "");
    EXPECT_EQ(p.Flags, "");
  }
  // "PALM COURT" names an existing place in another case; areas and EV chargers are no places.
  EXPECT_EQ(describeLocation(false, 1012, 1000), "at Twin Burger (Downtown), outdoors");
}

TEST(RuntimeData, DistrictOnlyWithin1500Metres) {
  // Bank of the Sol is 1063 m from Downtown; the district search is strict below 1500 m.
  const auto& list = places();
  // Searched by name, as the bank's position in the list is not what matters here.
  auto bank = std::find_if(list.begin(), list.end(), [](const Place& p) { return p.Name == "Bank of the Sol"; });
  ASSERT_NE(bank, list.end());
  EXPECT_EQ(bank->District, "Downtown");
}

TEST(VehicleInfo, Table) {
  // The key is brought to sixteen upper-case digits before the lookup: "0xabcdef12345678" loses
  // its prefix and gains two zeros in front. An empty key and "0x0" both end up as sixteen zeros,
  // for which there is no vehicle.
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {
      {"00ABCDEF12345678", "Truffade Adder (super)"},
      {"0xabcdef12345678", "Truffade Adder (super)"},  // short, lower case, with 0x
      {"0XABCDEF12345678", "Truffade Adder (super)"},
      {"1111111111111111", "speeder (boat)"},    // no make or label: the name
      {"3333333333333333", "Benefactor Panto"},  // no class
      {"2222222222222222", ""},                  // its row was too short
      {"0000000000000000", ""},
      {"0x0", ""},
      {"", ""},
      {"FFFFFFFFFFFFFFFF", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vehicleInfo(c.key), c.want) << c.key;
}

TEST(SpotsNear, NearestFirstOnePerName) {
  // Reduces the result to its names, so that order and number are compared in one step.
  auto names = [](const std::vector<rtSpot>& spots) {
    std::vector<std::string> out;
    for (const auto& s : spots) out.push_back(s.Name);
    return out;
  };
  using V = std::vector<std::string>;
  // An empty list of kinds lets every kind through. Fewer spots than the limit of 5 is a normal
  // result.
  EXPECT_EQ(names(spotsNear(5, {}, 1000, 1000, 200)),
            (V{"EV charger", "Twin Burger", "Park Central", "Bank of the Sol"}));
  auto twins = spotsNear(5, {}, 1000, 1000, 200);
  // When a name occurs twice, the spot nearer to the asked position stands for both.
  EXPECT_EQ(twins[1].X, 1010);  // the nearer of the two
  EXPECT_EQ(names(spotsNear(2, {}, 1000, 1000, 200)), (V{"EV charger", "Twin Burger"}));
  // Bank of the Sol lies exactly 100 m away: a radius of 100 still includes it, and the 99 of the
  // next check doesn't.
  EXPECT_EQ(names(spotsNear(5, {}, 1000, 1000, 100)),
            (V{"EV charger", "Twin Burger", "Park Central", "Bank of the Sol"}))
      << "the radius is inclusive";
  EXPECT_EQ(names(spotsNear(5, {}, 1000, 1000, 99)), (V{"EV charger", "Twin Burger", "Park Central"}));
  // A spot passes if its kind is one of those listed. A listed kind without a spot, like the gym,
  // does no harm.
  std::string_view banks[] = {"bank", "gym"};
  EXPECT_EQ(names(spotsNear(5, banks, 1000, 1000, 500)), (V{"Bank of the Sol"}));
  EXPECT_TRUE(spotsNear(5, {}, -50000, -50000, 300).empty());
  // Comparisons with NaN are false, so a test such as "distance > radius" would not reject a spot.
  // A position or radius that is not a number has to give an empty result all the same.
  EXPECT_TRUE(spotsNear(5, {}, std::nan(""), 1000, 300).empty());
  EXPECT_TRUE(spotsNear(5, {}, 1000, 1000, std::nan("")).empty());
  // A negative radius must be caught by its sign, because squaring it for a comparison would make
  // it positive.
  EXPECT_TRUE(spotsNear(5, {}, 1000, 1000, -1).empty());
}

TEST(SpotsText, LeavesOutAreasAndChargers) {
  // The same search gives four names in SpotsNear; the EV charger and Park Central are dropped
  // from the text. The directions show the axes: larger x is east, larger y is north.
  EXPECT_EQ(spotsText(5, 1000, 1000, 200), "food place: Twin Burger (10 m east); bank: Bank of the Sol (100 m north)");
  EXPECT_EQ(spotsText(5, -50000, -50000, 300), "");
}

TEST(CompassDir, Sectors) {
  // Each of the eight sectors is 45 degrees wide and centred on its direction, so north ends at
  // 22.5 degrees on either side. The point (-1, 10) is at about -5.7 degrees and must still be
  // north, and two equal points count as north as well.
  struct Case {
    double x, y;
    const char* want;
  } cases[] = {
      {0, 0, "north"},         {0, 10, "north"},       {10, 10, "northeast"},
      {10, 0, "east"},         {10, -10, "southeast"}, {0, -10, "south"},
      {-10, -10, "southwest"}, {-10, 0, "west"},       {-10, 10, "northwest"},
      {-1, 10, "north"},       {4.1, 10, "north"},     {4.2, 10, "northeast"},  // 22.3 and 22.8 degrees
  };
  for (const auto& c : cases) EXPECT_EQ(compassDir(0, 0, c.x, c.y), c.want) << c.x << ", " << c.y;
  EXPECT_EQ(compassDir(100, 100, 110, 110), "northeast");
}

TEST(EnName, Table) {
  // Longer phrases must win over the words inside them: "Oficina de Motos" is a motorcycle shop,
  // while a plain "Oficina" is a garage. Outer blanks and trailing single letters such as " - A -
  // B" go, and words without a translation stay as they are.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"  Posto de Gasolina  ", "Gas Station"},
      {"Aeroporto Internacional de Vice City", "Vice City International Airport"},
      {"P\u00e1tio de apreens\u00f5es da Pol\u00edcia de Vice City", "Police Impound, Vice City"},
      {"P\u00e1tio de apreens\u00f5es da Pol\u00edcia Rodovi\u00e1ria de Leonida", "Highway Patrol Impound, Leonida"},
      {"Oficina de Motos", "Motorcycle Shop"},
      {"Oficina do Z\u00e9", "Garage of the Z\u00e9"},
      {"Apartamentos Mar e Sol", "Apartments Mar & Sol"},
      {"Centro - B", "Downtown"},
      {"Little Haiti - A", "Little Haiti"},
      {"Vila - A - B", "Vila"},
      {"Praia NO", "Beach NW"},
      {"SO Quarter", "SW Quarter"},
      {"NOVO Bairro", "NOVO Bairro"},  // NO inside a word stays
      {"Ilha (norte)", "Island (North)"},
      {"Carregador de ve\u00edculo el\u00e9trico", "EV charger"},
      {"Ve\u00edculo aqu\u00e1tico", "Boat"},
      {"already English", "already English"},
  };
  for (const auto& c : cases) EXPECT_EQ(enName(c.in), c.want) << c.in;
}

TEST(ScenarioName, UnderscoresAsBlanks) {
  // Hash 0 and a hash that isn't in the table both give an empty text, so a caller can't tell them
  // apart by the result.
  EXPECT_EQ(scenarioName(0xABC), "WORLD HUMAN SMOKING");
  EXPECT_EQ(scenarioName(0), "");
  EXPECT_EQ(scenarioName(0xDEAD), "");
}

TEST(ReadTSV, EscapesLeftToRight) {
  // One pass takes each backslash together with the character after it. Replacing every \t first
  // would also hit the t behind a doubled backslash. A lone backslash at the end and an unknown
  // pair like \x stay unchanged.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"a\\tb", "a b"},       {"a\\nb", "a b"},   {"a\\\\tb", "a\\tb"},  // a doubled backslash first, then a plain t
      {"a\\\\\\tb", "a\\ b"}, {"end\\", "end\\"}, {"\\x", "\\x"},       {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(unescapeTSV(c.in), c.want) << c.in;
}

TEST(ReadTSV, HeaderCRAndOverlongLines) {
  test::TempFolder folder;
  auto path = folder / "t.tsv";
  // The escaped tab is turned into a blank only after the line was split, so "x\ty" stays one
  // field. The header is neither passed on nor counted.
  std::string text = "h1\th2\r\nx\\ty\tz\r\nsecond\n";
  // One byte over 1 MiB ends the reading, so the short line after it is never passed on. The rows
  // before it still count.
  text += std::string(1024 * 1024 + 1, 'q') + "\nnever\n";
  test::writeFile(path, text);
  std::vector<std::vector<std::string>> rows;
  EXPECT_EQ(readTSV(path, [&](TSVRow f) { rows.emplace_back(f.begin(), f.end()); }), 2u);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"x y", "z"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"second"}));
  // A missing file can't be told from one with only a header: both give 0 rows and no call.
  EXPECT_EQ(readTSV(folder / "missing.tsv", [](TSVRow) {}), 0u);
  test::writeFile(path, "header only");
  EXPECT_EQ(readTSV(path, [](TSVRow) {}), 0u);
  test::writeFile(path, "h\nlast line without newline");
  EXPECT_EQ(readTSV(path, [](TSVRow) {}), 1u);
}

TEST(RuntimeDataDir, SearchesUpToTwoFoldersAbove) {
  test::TempFolder folder;
  auto program = folder / "a/b/c";
  std::filesystem::create_directories(program);
  EXPECT_EQ(findRuntimeDataDir(program), std::filesystem::path());
  // A folder named streets.tsv does not count.
  std::filesystem::create_directories(program / "gamedata/runtime/streets.tsv");
  // The folder made above stays for the rest of the test, so the searches below also show that it
  // doesn't stop the way up.
  EXPECT_EQ(findRuntimeDataDir(program), std::filesystem::path());
  test::writeFile(folder / "a/gamedata/runtime/streets.tsv", "h\n");
  // Compared as the same folder on disk, since the path found may be spelled differently.
  EXPECT_TRUE(std::filesystem::equivalent(findRuntimeDataDir(program), folder / "a/gamedata/runtime"));
  test::writeFile(folder / "a/b/gamedata/runtime/streets.tsv", "h\n");
  // Both a and a/b now hold a data folder, and the one nearer to the program wins.
  EXPECT_TRUE(std::filesystem::equivalent(findRuntimeDataDir(program), folder / "a/b/gamedata/runtime"));
  // Both nearer folders must be gone, or they would be found before the one three levels up.
  std::filesystem::remove_all(folder / "a/b/gamedata");
  std::filesystem::remove_all(folder / "a/gamedata");
  test::writeFile(folder / "gamedata/runtime/streets.tsv", "h\n");
  EXPECT_EQ(findRuntimeDataDir(program), std::filesystem::path()) << "three folders above is too far";
}

TEST(NormKey, Table) {
  EXPECT_EQ(normKey("0xabc"), "0000000000000ABC");
  // The text doesn't begin with "0x", so only "0X" is taken off. The "0xabc" that is left is put
  // in upper case and padded as it stands.
  EXPECT_EQ(normKey("0X0xabc"), "000000000000XABC") << "\"0x\" then \"0X\", once each";
  EXPECT_EQ(normKey("0x0Xabc"), "0000000000000ABC");
  EXPECT_EQ(normKey("123456789ABCDEF01"), "123456789ABCDEF01");  // longer keys stay
  EXPECT_EQ(normKey(""), "0000000000000000");
}

// Check values computed once by a separate implementation (Python, checked against the published vectors).
TEST(ModelKey, AgreesWithAnIndependentImplementation) {
  // The hash works on blocks of 16 bytes, so the lengths matter: one name fills a block exactly,
  // one leaves a single byte over, and the one of 36 bytes has two blocks and a rest of four.
  struct Case {
    const char* name;
    std::uint64_t h1, h2;
    const char* key;
  } cases[] = {
      {"", 0, 0, "0000000000000000"},
      {"a", 0x85555565F6597889, 0xE6B53A48510E895A, "85555565F6597889"},
      {"adder", 0xB2106F480E0DA5D6, 0xA3BBFD366A1DC42A, "B2106F480E0DA5D6"},
      {"weapon_pistol", 0x03924304A3B76C5A, 0x0E0CE80B33A56FA7, "03924304A3B76C5A"},
      {"a_m_y_hipster_01", 0xD379BBC53CF27CE6, 0x0C6FA52316A4AA50, "D379BBC53CF27CE6"},
      {"mp_f_freemode_01", 0x0C215B81AB93CFC9, 0xEA9CD5E757F02787, "0C215B81AB93CFC9"},
      {"\u00e4pfel", 0x6D2331191D4DA8DA, 0x1BB367FBD423502A, "6D2331191D4DA8DA"},
      {"s_m_y_cop_01_long_name_of_many_bytes", 0x44CA9B9EF5A9E58B, 0xB4D87A447E13318A, "44CA9B9EF5A9E58B"},
      {"exactly16bytes!!", 0x5553CB122C80516C, 0xD4D860E5F3B09D31, "5553CB122C80516C"},
      {"seventeen_bytes!!", 0x9BE0130B280A3BC6, 0x3484D52971322E56, "9BE0130B280A3BC6"},
  };
  for (const auto& c : cases) {
    auto [h1, h2] = murmur3x64(c.name);
    EXPECT_EQ(h1, c.h1) << c.name;
    EXPECT_EQ(h2, c.h2) << c.name;
    // The key is h1 alone as sixteen upper-case hex digits. The leading zeros have to stay, as in
    // 03924304A3B76C5A.
    EXPECT_EQ(modelKeyOf(c.name), c.key) << c.name;
  }
  // Names are put in lower case before hashing, letters outside ASCII included, so "ADDER" gets
  // the key of "adder".
  EXPECT_EQ(modelKeyOf("ADDER"), "B2106F480E0DA5D6");
  EXPECT_EQ(modelKeyOf("\u00c4PFEL"), "6D2331191D4DA8DA");
  EXPECT_EQ(modelKeyOf("\u0130stanbul"), "AD3671823217F616");
  // The published vector of the algorithm.
  auto [h1, h2] = murmur3x64("The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(h1, 0xe34bbc7bbc071b6cULL);
  EXPECT_EQ(h2, 0x7a433ca9c49a9347ULL);
}

}  // namespace
}  // namespace corvane
