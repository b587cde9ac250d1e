// The area watcher (regions, name fixes, the 15 s rule, remarks) and the wanted watcher (the end of a
// chase, laying low), through the real snapshot comparison on the injected clock.
#include <fmt/format.h>

#include <filesystem>

#include "common/joaat.h"
#include "program/base/log.h"
#include "program/senses/watchers.h"
#include "tests/program/senses/senses_fixture.h"
#include "tests/support/temp_folder.h"

namespace corvane::senses::test {
namespace {

using namespace std::chrono_literals;

// One place and one point per case; the three expected names are empty where the area has none at
// that level.
struct AreaCase {
  const char* what;
  const char* place;  // one place list line
  double x;           // the point looked at, at (x, 0)
  const char* county;
  const char* cityArea;
  const char* district;
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of the
// bytes of the struct.
void PrintTo(const AreaCase& c, std::ostream* out) { *out << c.what; }

// PlacesTest is already a test class, so the parameter comes in through the interface alone;
// TestWithParam would bring in a second Test base.
class Areas : public PlacesTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(Areas, OfAPoint) {
  const auto& c = GetParam();
  usePlaces(c.place);
  // The program folder's knowledge pack: a county table as far as these places go.
  const auto counties = folder_.path() / "world_knowledge" / "counties";
  std::filesystem::create_directories(counties);
  // The table puts the Leonida Keys under Mariana County. The keys case gets its county from here,
  // as its place line names none.
  corvane::test::writeFile(counties / "mariana_county.md", "# Mariana County\n\n## Communities\n\n- Leonida Keys\n");
  // The distances are along x. A place at 2400 lies 1,400 m from the district point at 1000 and
  // takes its name, corrected to Crosstown; one at 2600 is 1,600 m off and takes none. A point
  // 2,501 m from the place yields no names at all.
  AreaNames got = areaNow(c.x, 0);
  // A district whose name holds "County" moves up to this level and leaves the district empty. In
  // the wilderness a district without that word gives nothing.
  EXPECT_EQ(got.county, c.county) << c.what;
  // Region names are not always used as they stand: "Towns" yields the town itself, and "Keys &
  // Islands" becomes "the Leonida Keys".
  EXPECT_EQ(got.cityArea, c.cityArea) << c.what;
  // Empty when it would repeat the city area. The point at -5000 is near enough to the place at
  // -4000, but its name is dropped, and the place's own "Other" does not step in.
  EXPECT_EQ(got.district, c.district) << c.what;
}

// The district points of the fixture: Transversal at (1000, 0), Estaleiro at (-5000, 0).
INSTANTIATE_TEST_SUITE_P(
    Table, Areas,
    ::testing::Values(AreaCase{"a town is a city area", "1|0|0|0|Towns|Port Gellhorn|Services||Pier|Port Gellhorn\n", 0,
                               "", "Port Gellhorn", ""},
                      AreaCase{"the place's own district", "1|0|0|0|Vice City|Little Haiti|Shops||Store|Little Haiti\n",
                               0, "", "Vice City", "Little Haiti"},
                      AreaCase{"a district point 1,400 m off, fixed", "1|2400|0|0|Vice City||Shops||Store|\n", 2400, "",
                               "Vice City", "Crosstown"},
                      AreaCase{"a district point 1,600 m off", "1|2600|0|0|Vice City||Shops||Store|\n", 2600, "",
                               "Vice City", ""},
                      AreaCase{"a dropped district point", "1|-4000|0|0|Vice Beach|Other|Shops||Store|\n", -4000, "",
                               "Vice Beach", ""},
                      AreaCase{"a district like its city area", "1|0|0|0|Vice Beach|Vice Beach|Shops||Store|\n", 0, "",
                               "Vice Beach", ""},
                      AreaCase{"a district holding \"County\"", "1|0|0|0|Vice City|Vice-Dale County|Shops||Store|\n", 0,
                               "Vice-Dale County", "Vice City", ""},
                      AreaCase{"the keys and the county table", "1|0|0|0|Keys & Islands|Marathon|Shops||Store|\n", 0,
                               "Mariana County", "the Leonida Keys", "Marathon"},
                      AreaCase{"the wilderness", "1|0|0|0|Counties & Wilderness|Kelly County|Parks||Camp|\n", 0,
                               "Kelly County", "", ""},
                      AreaCase{"the wilderness without a county", "1|0|0|0|Counties & Wilderness|Swamp|Parks||Camp|\n",
                               0, "", "", ""},
                      AreaCase{"beyond 2,500 m", "1|0|0|0|Vice City|Little Haiti|Shops||Store|\n", 2501, "", "", ""}));

TEST(AreaLevel, ANewNameMustHoldFor15s) {
  // Any start will do, since the rule works on differences between times.
  const auto t0 = SteadyTime{};
  AreaLevel level;
  // The pair is the name left behind and whether a change is to be reported.
  auto at = [&](const std::string& name, int seconds) { return level.step(name, t0 + std::chrono::seconds(seconds)); };
  EXPECT_EQ(at("Kelly County", 0), std::pair(std::string(), false));
  EXPECT_EQ(at("Kelly County", 15), std::pair(std::string(), false)) << "the first name of a run is silent";
  EXPECT_EQ(level.settled, "Kelly County");
  // The new name starts its 15 s at second 20, so at 34 it has held for 14; the return at 35
  // discards it.
  EXPECT_EQ(at("Lummox County", 20), std::pair(std::string(), false));
  EXPECT_EQ(at("Lummox County", 34), std::pair(std::string(), false)) << "14 s";
  EXPECT_EQ(at("Kelly County", 35), std::pair(std::string(), false)) << "back before it held";
  // No name is treated like a name: it has to hold as well, and at second 60 it replaces the
  // settled one without a report.
  EXPECT_EQ(at("", 40), std::pair(std::string(), false));
  EXPECT_EQ(at("", 60), std::pair(std::string(), false)) << "no county known for 20 s";
  EXPECT_EQ(level.settled, "");
  EXPECT_EQ(at("Lummox County", 61), std::pair(std::string(), false));
  // From 61 to 76 is exactly 15 s, which is enough. The name left is Kelly County, the last known
  // one, not the empty stretch in between.
  EXPECT_EQ(at("Lummox County", 76), std::pair(std::string("Kelly County"), true)) << "one change from A to B";
}

class AreaWatch : public PlacesTest {
 protected:
  void SetUp() override {
    PlacesTest::SetUp();
    // The camps are 5,000 m apart, so standing at one never brings in another. Wilderness places
    // give a county and no city area, which keeps the other two levels quiet.
    usePlaces("1|0|0|0|Counties & Wilderness|Kelly County|Parks||Camp One|\n"
              "2|5000|0|0|Counties & Wilderness|Lummox County|Parks||Camp Two|\n"
              "3|10000|0|0|Counties & Wilderness|Mariana County|Parks||Camp Three|\n");
  }
  // Snapshots every 2 s for seconds, the player at (x, 0) with a companion beside them; the kinds of
  // the events made.
  std::vector<std::string> stayAt(double x, int seconds, int wanted = 0) {
    std::vector<std::string> seen;
    // The clock moves before each snapshot, so a stay of n seconds spans n - 2 from its first
    // snapshot to its last: 12 gives 10 s, too short for the 15 s rule, while 18 gives 16 s, and
    // the change comes with the last snapshot.
    for (int t = 0; t < seconds; t += 2) {
      testClock().advance(2s);
      snap(SnapshotLine()
               .ms(1)
               .player(SnapPlayer().set("x", x).set("y", 0).hp(200).wanted(wanted))
               .person(SnapPerson(buddy).human().follower().set("x", x).set("y", 2)));
      // Draining after each snapshot also discards events of other kinds, such as the location
      // changes that the moves cause.
      for (const auto& e : events())
        if (e.Kind == "county_change" || e.Kind == "area_change" || e.Kind == "district_change")
          seen.push_back(e.Kind + " | " + e.Text);
    }
    return seen;
  }
  const std::string buddy = entity(5);
};

TEST_F(AreaWatch, ACountyChangeCountsOnceItHeldAndCompanionsRemarkNowAndThen) {
  EXPECT_TRUE(stayAt(0, 30).empty()) << "the first settled county";
  EXPECT_TRUE(stayAt(5000, 12).empty());
  // Returning drops the unfinished change, so the next stay at 5000 has to hold its full time from
  // the start.
  EXPECT_TRUE(stayAt(0, 20).empty()) << "back within 14 s";
  EXPECT_EQ(stayAt(5000, 18),
            std::vector<std::string>{"county_change | Vic left Kelly County and crossed into Lummox County"});
  // The remark is queued by background work, so the queue is read after that has finished; turns()
  // then empties it for the checks below.
  ASSERT_TRUE(backgroundIdle());
  auto remarks = turns();
  ASSERT_EQ(remarks.size(), 1u);
  // Only the opening is compared, as the rest of the prompt is not this test's concern.
  EXPECT_TRUE(remarks[0].starts_with("2 state (You and Vic just left Kelly County and crossed into Lummox County."))
      << remarks[0];
  npcs::NPC companion;
  companion.Following = true;
  EXPECT_EQ(areaNote(companion), std::vector<std::string>{"You and Vic are in Lummox County."});
  EXPECT_TRUE(areaNote(npcs::NPC{}).empty()) << "only for companions";

  // Within 180 s of the remark (and past the event's own 20 s window): the event, no remark.
  testClock().advance(10s);
  // The change settles 10 + 18 = 28 s after the previous one: past the 20 s window of the event,
  // well inside the 180 s between remarks.
  EXPECT_EQ(stayAt(10000, 18).size(), 1u);
  ASSERT_TRUE(backgroundIdle());
  EXPECT_TRUE(turns().empty());
  // Later, but wanted: the event, no remark.
  testClock().advance(200s);
  // By now 246 s have passed since the remark, so the pause between remarks is over and the wanted
  // level is what keeps the companion silent.
  EXPECT_EQ(stayAt(5000, 18, 1).size(), 1u);
  ASSERT_TRUE(backgroundIdle());
  EXPECT_TRUE(turns().empty());
}

TEST_F(AreaWatch, ANewGameLinkStartsTheWatchAfresh) {
  EXPECT_TRUE(stayAt(0, 30).empty());
  // Without a fresh start, the following 30 s at 5000 would report a change from Kelly County to
  // Lummox County.
  handleGameLine(R"({"t":"hello","v":"2.1.26","pid":0,"game":1,"hook":1})");
  EXPECT_TRUE(stayAt(5000, 30).empty()) << "the first county after a new link is silent again";
}

// The log is optional so that its life can lie inside that of the program, whose log writer it
// replaces: made after the base set-up, and gone before the base tear-down.
class WantedWatch : public SensesTest {
 protected:
  void SetUp() override {
    SensesTest::SetUp();
    log.emplace("wanted");  // in this test's program
  }
  void TearDown() override {
    log.reset();
    SensesTest::TearDown();
  }
  // Snapshots every second for seconds at the wanted level, a police officer at copX (none for < 0), a
  // companion beside the player; the texts of the wanted watcher's events.
  std::vector<std::string> chase(int wanted, int seconds, double copX = -1, bool arrested = false) {
    std::vector<std::string> seen;
    for (int t = 0; t < seconds; ++t) {
      // One snapshot per second of the manual clock, so the number of seconds is also the number
      // of comparisons.
      testClock().advance(1s);
      SnapshotLine line;
      line.ms(1).player(SnapPlayer().hp(200).wanted(wanted).set("arr", arrested));
      line.person(SnapPerson(entity(5)).human().follower().set("x", 2));
      // The officer is marked by the hash of the group name; the companion has no group set here.
      if (copX >= 0) line.person(SnapPerson(entity(8)).human().set("x", copX).set("grp", joaat("COP")));
      snap(line);
      for (const auto& e : events())
        if (e.Kind == "wanted_lost" || e.Kind == "laying_low") seen.push_back(e.Text);
    }
    return seen;
  }
  std::optional<SessionLines> log;
};

TEST_F(WantedWatch, AChaseThatEndsWithAnArrestLosesNobody) {
  // Stars and arrest together for three seconds. The result is ignored, since what counts is how
  // the chase ends.
  chase(3, 3, 10, true);
  // The stars vanish while the arrest still holds, so this end is no escape: neither an event nor
  // a remark.
  EXPECT_TRUE(chase(0, 1, -1, true).empty());
  ASSERT_TRUE(backgroundIdle());
  EXPECT_TRUE(turns().empty());
  chase(1, 2, 10);
  // The text says 1 star. Had the level of the arrested chase been carried over, it would say 3.
  EXPECT_EQ(chase(0, 1),
            std::vector<std::string>{"Vic lost the cops: the 1-star chase is over and nobody's after them now"})
      << "the next chase starts from 0 stars";
  ASSERT_TRUE(backgroundIdle());
  auto remarks = turns();
  ASSERT_EQ(remarks.size(), 1u);
  EXPECT_TRUE(remarks[0].starts_with("2 state (You and Vic just shook off the police: the 1-star chase is over"));
}

TEST_F(WantedWatch, LayingLowOncePerChase) {
  npcs::NPC companion;
  companion.Guard = true;
  // The first snapshot has none before it; the watch starts with the second.
  EXPECT_TRUE(chase(2, 13).empty()) << "11 s without a cop close";
  EXPECT_TRUE(layingLowNote(companion).empty());
  // The fourteenth snapshot is 12 s after the second, where the count began, and that brings the
  // event; the fifteenth adds no other.
  EXPECT_EQ(chase(2, 2), std::vector<std::string>{"Vic is laying low: still wanted (2 stars), the police are searching "
                                                  "the area, but they've lost sight of them for now"});
  EXPECT_EQ(layingLowNote(companion),
            std::vector<std::string>{"You're laying low with Vic: the cops (2 stars) are searching the area right now "
                                     "but have lost sight of you. Keep your voice down, keep an eye out for patrol "
                                     "cars and helicopters, don't draw attention; the stars go away if you stay out "
                                     "of sight."});
  // At 89 m one snapshot with the officer ends the laying low and withdraws the companions' note.
  // The 91 m below count as nobody close, so the 12 s start again.
  EXPECT_TRUE(chase(2, 1, 89).empty()) << "an officer within 90 m";
  EXPECT_TRUE(layingLowNote(companion).empty());
  EXPECT_TRUE(chase(2, 15, 91).empty()) << "gone again: a second laying low, no second event";
  // The log shows that the second laying low did begin, so the missing event comes from the limit
  // of one per chase and not from a count that never finished.
  EXPECT_EQ(log->lines(), (std::vector<std::string>{"laying low: 2 stars, no cop close for 12 s",
                                                    "the cops are close again: no longer laying low",
                                                    "laying low: 2 stars, no cop close for 12 s"}));
  // Losing the stars ends the chase as usual, laying low or not, and takes the note away with it.
  EXPECT_EQ(chase(0, 1),
            std::vector<std::string>{"Vic lost the cops: the 2-star chase is over and nobody's after them now"});
  EXPECT_TRUE(layingLowNote(companion).empty());
}

}  // namespace
}  // namespace corvane::senses::test
