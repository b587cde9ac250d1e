// Who is out together, from hand-made snapshots the stand-in sends: the one-second samples, the buddy
// list, the same group index or car model close by, the relationship bump and companionsOf.
#include "program/companions/together.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/joaat.h"
#include "program/base/port.h"
#include "program/dialogue/listeners.h"
#include "program/memory/relations.h"
#include "program/npcs/companions_port.h"
#include "program/persona/companions_port.h"
#include "program/templates/companions_port.h"
#include "tests/program/companions/companions_fixture.h"

namespace corvane::companions::test {
namespace {

class Together : public CompanionsTest {
 protected:
  const std::string a = entity(1), b = entity(2), c = entity(3);

  // a and b side by side, 1.5 m apart, both a metre further along x each second; c elsewhere.
  Scene walk(int second, double cAt = 40) const {
    const double x = second;
    return Scene{.people = {{.id = a, .x = x, .y = 5}, {.id = b, .x = x + 1.5, .y = 5}, {.id = c, .x = cAt, .y = -20}}};
  }
  // Samples the scene once (a second of the program's clock goes by after it).
  void sample(const Scene& scene) {
    show(scene);
    tick();
  }
  bool together(const std::string& x, const std::string& y) const {
    const bool one = isTogether(x, y);
    EXPECT_EQ(one, isTogether(y, x)) << "symmetry";
    EXPECT_EQ(one, portOf<persona::CompanionsPort>()->isTogether(x, y));
    return one;
  }
  // The relationship of a and b as relationships.json holds it, read by Python: "familiarity affinity".
  std::string savedRelation() {
    settle();
    EXPECT_TRUE(memory::saveRelations());
    const auto script = folder.path() / "relation.py";
    const auto out = folder.path() / "relation.txt";
    std::ofstream(script) << "import json, sys\n"
                             "data = json.load(open(sys.argv[1]))\n"
                             "found = [r for r in data.values() if {r['a'], r['b']} == {sys.argv[2], sys.argv[3]}]\n"
                             "with open(sys.argv[4], 'w') as f:\n"
                             "    f.write(' '.join('%g %g' % (r['familiarity'], r['affinity']) for r in found))\n";
    const std::string command = "python3 '" + script.string() + "' '" + memory::relFile().string() + "' " + a + " " +
                                b + " '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(Together, SixOfEightSamplesTogetherBumpTheRelationshipOnce) {
  for (int s = 1; s <= 5; ++s) sample(walk(s));
  EXPECT_FALSE(together(a, b));
  sample(walk(6));
  EXPECT_TRUE(together(a, b));
  EXPECT_EQ(savedRelation(), "3 15");
  sample(walk(7));
  sample(walk(8));
  EXPECT_EQ(savedRelation(), "3 15") << "once per record";
  EXPECT_FALSE(together(a, c));
  EXPECT_FALSE(dialogue::strongTogether(a, b)) << "seen together, never reported";
}

TEST_F(Together, PeopleMovingApartByMoreThanOnePointTwoMetresInASecondAreNotTogetherThen) {
  for (int s = 1; s <= 5; ++s) sample(walk(s));  // a at 5, b at 6.5
  // Still close, but a went 1.3 m and b stood still.
  sample(Scene{.people = {{.id = a, .x = 6.3, .y = 5}, {.id = b, .x = 6.5, .y = 5}}});
  EXPECT_FALSE(together(a, b)) << "five of six samples";
  // a goes 1.1 m more than b: that still counts as moving together.
  sample(Scene{.people = {{.id = a, .x = 7.4, .y = 5}, {.id = b, .x = 6.5, .y = 5}}});
  EXPECT_TRUE(together(a, b));
}

TEST_F(Together, TheBuddyListSameGroupAndSameCarReportAPairAtOnce) {
  Scene far{.people = {{.id = a, .x = 0, .y = 5}, {.id = b, .x = 50, .y = 5}}, .buddies = {{a, b}}};
  show(far);
  EXPECT_TRUE(together(a, b)) << "before any sample";
  EXPECT_TRUE(dialogue::strongTogether(a, b));
  tick();
  EXPECT_EQ(savedRelation(), "3 15") << "bumped on the next sample";

  // The same group index close by; the same car model, both in cars, close by; not when far apart.
  Scene close{.people = {{.id = c, .x = 10, .gix = "g7"},
                         {.id = entity(4), .x = 12, .gix = "g7"},
                         {.id = entity(5), .x = -10, .veh = true, .vmk = "0000beef"},
                         {.id = entity(6), .x = -12.5, .veh = true, .vmk = "0000beef"},
                         {.id = entity(7), .x = 30, .gix = "g9"},
                         {.id = entity(8), .x = 40, .gix = "g9"}}};
  show(close);
  tick();
  EXPECT_TRUE(dialogue::strongTogether(c, entity(4)));
  EXPECT_TRUE(dialogue::strongTogether(entity(5), entity(6)));
  EXPECT_FALSE(dialogue::strongTogether(entity(7), entity(8))) << "10 m apart";
  // A reported pair stays together for 120 s.
  Scene apart{.people = {{.id = c, .x = 10}, {.id = entity(4), .x = 60}}};
  for (int s = 0; s < 118; ++s) sample(apart);
  EXPECT_TRUE(together(c, entity(4))) << "119 s after";
  for (int s = 0; s < 2; ++s) sample(apart);
  EXPECT_FALSE(together(c, entity(4))) << "121 s after";
  EXPECT_FALSE(dialogue::strongTogether(c, entity(4)));
}

TEST_F(Together, ABumpedPairIsTogetherForTwentySecondsAfterItsLastSampleAndForgottenAfterThirty) {
  for (int s = 1; s <= 6; ++s) sample(walk(s));
  ASSERT_TRUE(together(a, b));
  Scene apart{.people = {{.id = a, .x = 0, .y = 5}, {.id = b, .x = 30, .y = 5}}};
  // Second s after the last sample together.
  for (int s = 1; s <= 14; ++s) sample(apart);
  show(apart);
  EXPECT_TRUE(together(a, b)) << "15 s after: bumped, no sample of the last eight together";
  tick();
  for (int s = 16; s <= 24; ++s) sample(apart);
  show(apart);
  EXPECT_FALSE(together(a, b)) << "25 s after";
  tick();
  for (int s = 26; s <= 31; ++s) sample(apart);
  // The record went at 31 s: meeting again makes a new one, which bumps the relationship again. (The
  // first sample back counts as apart: both jumped.)
  for (int s = 1; s <= 7; ++s) sample(walk(s));
  EXPECT_EQ(savedRelation(), "6 30");
}

TEST_F(Together, PeopleAtWorkAreNobodysCompanyUnlessReportedTogether) {
  const auto service = static_cast<std::int64_t>(joaat("REL_SERVICE"));
  const std::string d = entity(4);
  auto scene = [&](int s) {
    const double x = s;
    return Scene{.people = {{.id = a, .x = x, .y = 5},
                            {.id = b, .x = x + 1.5, .y = 5},
                            {.id = c, .x = x - 2.5, .y = 5},
                            {.id = d, .x = x + 0.5, .y = 6, .grp = service}}};
  };
  for (int s = 1; s <= 6; ++s) sample(scene(s));
  ASSERT_TRUE(together(a, d));
  auto& companions = portOf<templates::CompanionsPort>();
  EXPECT_EQ(companions->companionsOf(*currentWorld(), a), (std::vector<std::string>{b, c})) << "nearest first, not d";
  EXPECT_EQ(companions->companionsOf(*currentWorld(), d), std::vector<std::string>{}) << "at work: nobody";
  EXPECT_EQ(companions->companionsOf(*currentWorld(), entity(99)), std::vector<std::string>{}) << "not in the world";

  Scene reported = scene(7);
  reported.buddies = {{a, d}};
  show(reported);
  EXPECT_EQ(companions->companionsOf(*currentWorld(), d), (std::vector<std::string>{a}));
  EXPECT_EQ(companions->companionsOf(*currentWorld(), a), (std::vector<std::string>{d, b, c}));

  // Forgotten when the NPC store finds the person at work: the reported pair stays.
  portOf<npcs::CompanionsPort>()->forgetTogether(a);
  EXPECT_FALSE(together(a, b));
  EXPECT_TRUE(together(a, d));
}

}  // namespace
}  // namespace corvane::companions::test
