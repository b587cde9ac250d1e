/*
 * Checks how "snap" lines from the game become Snapshot records, how a record is published, and
 * how pickTarget chooses a person from one. parseSnapshot only reads a line, while handleGameLine
 * also corrects the people in it, makes it the current world and calls the observers. The current
 * world is shared by the whole process, so a test that publishes can't assume that none was there
 * before. The tables give each case its JSON line and the expected answer.
 */
#include "program/link/snapshot.h"

#include <gtest/gtest.h>

#include <set>

#include "program/base/port.h"
#include "program/link/actions_port.h"
#include "program/link/game_state.h"
#include "program/link/messages.h"
#include "tools/plugin-standin/standin.h"

namespace corvane {
namespace {

TEST(Snapshot, ReadsTheStandInLine) {
  // The values come back below: ms 1234, gt 5000, fg true, 32 people and 12 vehicles.
  std::string line = standin::snapshotLine(1234, 5000, true, 32, 12, 2);
  auto s = parseSnapshot(line);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->MS, 1234);
  ASSERT_TRUE(s->GT);
  EXPECT_EQ(*s->GT, 5000);
  EXPECT_EQ(s->FG, std::optional<bool>(true));
  EXPECT_EQ(s->PlayerState.Model, 2602752943LL);  // above 2^31: kept positive
  // The same number as Model in 16 hex digits: 2602752943 is 0x9b22dbaf.
  EXPECT_EQ(s->PlayerState.MK, "000000009b22dbaf");
  EXPECT_EQ(s->PlayerState.Cash, std::optional<std::int64_t>(120));
  // The line has no such key. The field stays empty, which is not the same as an amount of 0.
  EXPECT_FALSE(s->PlayerState.Stash);
  EXPECT_EQ(s->Clock.H, 14);
  ASSERT_EQ(s->Peds.size(), 32u);
  ASSERT_EQ(s->Vehs.size(), 12u);
  EXPECT_TRUE(s->Peds[0].Prot);
  EXPECT_FALSE(s->Peds[2].Prot);
  EXPECT_EQ(s->Peds[3].SX, std::optional<double>(0.51));
  EXPECT_EQ(s->Vehs[0].HP, std::optional<double>(0.95));
  EXPECT_EQ(s->Vehs[0].Lock, std::optional<std::int64_t>(1));
  EXPECT_FALSE(s->Vehs[0].Mine);
}

struct KeyCase {
  // Becomes the end of the test's name, so gtest needs it to be unique and made of letters, digits
  // or underscores.
  const char* name;
  const char* line;
  std::function<bool(const Snapshot&)> holds;
};

class SnapshotKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(SnapshotKeys, Decode) {
  auto s = parseSnapshot(GetParam().line);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_TRUE(GetParam().holds(*s)) << GetParam().line;
}

// Keys match in either case and unknown ones are passed over. Plain fields fall back to 0 when
// their key is missing, while optional fields tell a missing key from a zero: gt is empty for a
// bare snap line, but holds 0 when the line says 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SnapshotKeys,
    testing::Values(
        KeyCase{"CaseIgnored", R"({"t":"snap","MS":5,"Player":{"ID":"abc","HP":150},"PEDS":[{"Id":"p1"}]})",
                [](const Snapshot& s) {
                  return s.MS == 5 && s.PlayerState.ID == "abc" && s.PlayerState.HP == 150 && s.Peds.size() == 1 &&
                         s.Peds[0].ID == "p1";
                }},
        KeyCase{"MissingKeysAreZero", R"({"t":"snap"})",
                [](const Snapshot& s) {
                  return s.MS == 0 && !s.GT && !s.FG && s.Peds.empty() && !s.PlayerState.VInfo && !s.PlayerState.Cash &&
                         s.WeatherState.Prev == 0 && !s.WeatherState.Mix;
                }},
        KeyCase{"UnknownKeysIgnored", R"({"t":"snap","zzz":[1,2],"player":{"whatever":{"a":1},"wanted":3}})",
                [](const Snapshot& s) { return s.PlayerState.Wanted == 3; }},
        KeyCase{"OptionalZeroIsPresent", R"({"t":"snap","gt":0,"fg":false,"player":{"veng":0,"srel":0}})",
                [](const Snapshot& s) {
                  return s.GT == std::optional<std::int64_t>(0) && s.FG == std::optional<bool>(false) &&
                         s.PlayerState.VEng == std::optional<double>(0) &&
                         s.PlayerState.SRel == std::optional<std::int64_t>(0);
                }},
        KeyCase{
            "NestedRecords",
            R"({"t":"snap","player":{"veh":true,"vinfo":{"cls":2,"pax":3,"eng":false},"look":{"t":1,"id":"q","d":4.5},"vcare":{"id":"v","in":true,"fuel":0.5,"paint":7}}})",
            [](const Snapshot& s) {
              const auto& p = s.PlayerState;
              // Each nested record is tested for presence before it is read. EH, which the line
              // leaves out, must stay empty although the record around it exists.
              return p.VInfo && p.VInfo->Cls == std::optional<std::int64_t>(2) && p.VInfo->Pax == 3 &&
                     p.VInfo->Eng == std::optional<bool>(false) && p.LookAt && p.LookAt->T == 1 && p.LookAt->D == 4.5 &&
                     p.VCare && p.VCare->In && p.VCare->Fuel == std::optional<double>(0.5) && !p.VCare->EH &&
                     p.VCare->Paint == 7;
            }},
        KeyCase{"BuddiesAndNegativeTimer", R"({"t":"snap","gt":-1,"buddies":[["a","b"],["c","d"]]})",
                [](const Snapshot& s) {
                  return s.GT == std::optional<std::int64_t>(-1) && s.Buddies.size() == 2 && s.Buddies[1][0] == "c";
                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Snapshot, WrongTypesAreRejected) {
  // One wrong type anywhere refuses the whole line, even deep in a list. Nothing is converted: 1
  // is no bool, true is no number, and 1.5 is not rounded for a whole-number field.
  for (const char* line :
       {R"({"t":"snap","ms":"soon"})", R"({"t":"snap","player":{"hp":true}})", R"({"t":"snap","peds":{"id":"x"}})",
        R"({"t":"snap","peds":[{"dead":1}]})", R"({"t":"snap","player":{"veh":"yes"}})",
        R"({"t":"snap","vehs":[{"hp":"full"}]})", R"({"t":"snap","ms":1.5})", R"([1,2,3])"}) {
    EXPECT_FALSE(parseSnapshot(line)) << line;
  }
}

// The line read straight into the record gives what the tree decoder gave, field for field, also
// for the lines only the tree can decide (keys named twice or in two cases).
TEST(Snapshot, StreamedDecodingEqualsTheTreeDecoder) {
  std::vector<std::string> lines;
  // Three counts of people and two of vehicles give six lines. They must stay at the front of the
  // list, because the last loop of this test picks them by position.
  for (int peds : {0, 1, 32})
    for (int vehs : {0, 12})
      lines.push_back(standin::snapshotLine(1000 + peds, 7000 + vehs, peds % 2 == 0, peds, vehs, 2));
  // No answers are written down for these lines, since the tree decoder supplies them. Among the
  // edges are 2^64 and one less than the smallest 64-bit integer for ms, 1e400, which no double
  // can hold, a number with a leading zero, a lone surrogate and a raw 0xff byte.
  for (
      const char* line : {
          R"({"t":"snap","MS":5,"Player":{"ID":"abc","HP":150},"PEDS":[{"Id":"p1"}]})",
          R"({"t":"snap","ms":1,"MS":2,"player":{"hp":1},"Player":{"maxhp":2}})",
          R"({"t":"snap","ms":1,"ms":2,"peds":[{"id":"a"}],"peds":[{"id":"b"},{"id":"c"}]})",
          R"({"ms":7,"t":"snap","T":"x"})",
          R"({"t":"snap","gt":null,"fg":null,"player":null,"peds":null,"vehs":[null,{"id":"v","cls":null}]})",
          R"({"t":"snap","ms":3.0,"gt":-0,"player":{"model":4294967296,"x":1e2,"y":-0.0,"z":123456789012345678901234}})",
          R"({"t":"snap","player":{"id":"\u00e9\ud83d\ude00\n\"q\"\/","mk":"Zoë ☃"}})",
          R"({"t":"snap","zzz":{"a":[[[{"b":null}]]]},"player":{"whatever":{"a":1},"wanted":3}})",
          R"( {"t":"snap","ms":9} )",
          R"({"t":"snap","ms":"soon","gt":true})",
          R"({"t":"snap","player":{"hp":true,"HP":"x"},"peds":[{"dead":1}]})",
          R"({"t":"snap","ms":1.5})",
          R"({"t":"snap","ms":18446744073709551616})",
          R"({"t":"snap","ms":-9223372036854775809})",
          R"({"t":"snap","ms":1e400})",
          R"({"t":"snap","ms":01})",
          R"({"t":"snap","ms":1,})",
          R"({"t":"snap","player":{"id":"\ud800"}})",
          "{\"t\":\"snap\",\"player\":{\"id\":\"\xff\"}}",
          R"({"t":"snap"} x)",
          R"([1,2,3])",
          R"("snap")",
      })
    lines.emplace_back(line);
  for (const auto& line : lines) {
    SCOPED_TRACE(line.substr(0, 120));
    auto streamed = parseSnapshot(line);
    LineJson tree = parseJsonLine(line);
    // A line that isn't JSON leaves a discarded tree. It is turned into a failure here, so that
    // refused lines can be compared as well.
    Result<Snapshot> fromTree = tree.is_discarded() ? Result<Snapshot>(fail("not JSON")) : decodeSnapshot(tree);
    // Both ways must accept or both refuse. When they differ, the message printed is the error of
    // the one that refused.
    ASSERT_EQ(bool(streamed), bool(fromTree)) << (streamed ? fromTree.error().message : streamed.error().message);
    if (!streamed) continue;
    EXPECT_EQ(toJson(*streamed), toJson(*fromTree));
  }
  // The plug-in's lines are read in one pass, without the tree.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(decodeSnapshotLine(lines[static_cast<std::size_t>(i)]));
}

// When an id occurs twice the first person in the list is found, so bb has 2 HP and not 3. Unlike
// the keys of a line, ids are compared with their case.
TEST(Snapshot, PedLookupIsExact) {
  auto s = parseSnapshot(R"({"peds":[{"id":"aa","hp":1},{"id":"bb","hp":2},{"id":"bb","hp":3}]})");
  ASSERT_TRUE(s);
  ASSERT_NE(s->ped("bb"), nullptr);
  EXPECT_EQ(s->ped("bb")->HP, 2);
  EXPECT_EQ(s->ped("BB"), nullptr);
  EXPECT_EQ(s->ped(""), nullptr);
}

TEST(Snapshot, AcceptFixesDownPeopleAndPocketCash) {
  struct Cash final : link::ActionsPort {
    // The 99 is a trap: it would show up in the checks if anyone but h1 were asked about.
    std::int64_t pocketCash(const Ped& person) override { return person.ID == "h1" ? 35 : 99; }
  };
  portOf<link::ActionsPort>().replace(std::make_shared<Cash>());
  // d1 has ds 4 and counts as down, not dead, whatever the line says, while gone with ds 2 stays
  // dead. Only h1 is both human and without cash, so only h1 gets the amount from the port; d1
  // keeps its 5 and the dog its 0.
  handleGameLine(R"({"t":"snap","clock":{"h":21},"peds":[)"
                 R"({"id":"d1","ds":4,"dead":true,"human":true,"cash":5},)"
                 R"({"id":"h1","human":true,"cash":0},)"
                 R"({"id":"dog","human":false,"cash":0},)"
                 R"({"id":"gone","ds":2,"dead":true,"human":true,"cash":1}]})");
  portOf<link::ActionsPort>().replace(nullptr);
  auto world = currentWorld();
  ASSERT_TRUE(world);
  EXPECT_FALSE(world->ped("d1")->Dead);
  EXPECT_TRUE(world->ped("d1")->Down);
  EXPECT_EQ(world->ped("d1")->Cash, 5);
  EXPECT_EQ(world->ped("h1")->Cash, 35);
  EXPECT_EQ(world->ped("dog")->Cash, 0);
  EXPECT_TRUE(world->ped("gone")->Dead);
  EXPECT_FALSE(world->ped("gone")->Down);
  EXPECT_EQ(snapshotHour(), 21);
}

// Lines taken in turn by the consumer, which reads each into the record of one no longer held, give
// what a fresh read of that line gives: nothing of an earlier line (texts, lists, absent fields, the
// down mark) is left in a later one.
TEST(Snapshot, EveryConsumedLineReadsAsIfFresh) {
  const std::string full = standin::snapshotLine(1000, 7000, true, 32, 12, 2);
  const std::vector<std::string> lines = {
      full,
      R"({"t":"snap","ms":2,"player":{"id":"p","aim":"a very long aim text that no short buffer holds","srel":3},)"
      R"("peds":[{"id":"0123456789abcdef0123456789abcdef","ds":4,"dead":true,"tgt":"someone with a long id here",)"
      R"("gix":"gix text long enough to live on the heap","open":true,"sx":0.25,"cash":7},{"id":"b","int":5}],)"
      R"("vehs":[{"id":"v1","drv":"a driver id long enough for the heap","hp":0.5,"lock":2}],"buddies":[["a","b"]]})",
      R"({"t":"snap","ms":3,"peds":[{"id":"c"}],"vehs":[{}]})",
      R"({"t":"snap","ms":4})",
      full,
      R"({"t":"snap","ms":5,"peds":null,"vehs":[],"buddies":null})",
      R"({"t":"snap","ms":6,"peds":[{"id":"d","hp":3},{"id":"e","ds":4},{},{"id":"f"}]})",
  };
  std::set<const Snapshot*> records;
  int handled = 0;
  // The second round sends each line through once more, so the first line too is read after
  // records have been filled with other content.
  for (int round = 0; round < 2; ++round) {
    for (const auto& line : lines) {
      SCOPED_TRACE(line.substr(0, 100));
      handleGameLine(line);
      auto fresh = parseSnapshot(line);
      ASSERT_TRUE(fresh) << fresh.error().message;
      // parseSnapshot leaves the dead mark as the line gives it. The same correction that
      // publishing makes for ds 4 is applied here by hand, or the two records could not match.
      for (auto& p : fresh->Peds)
        if (p.DS == 4) p.Dead = false, p.Down = true;
      // Held only until the end of this pass. Keeping these pointers would keep the records in
      // use, and none could be filled again.
      SnapshotPtr world = currentWorld();
      ASSERT_TRUE(world);
      ++handled;
      // Stores the bare address, for the same reason: a shared pointer in the set would hold on to
      // the record.
      records.insert(world.get());
      EXPECT_EQ(world->Type, "snap");
      EXPECT_EQ(toJson(*world), toJson(*fresh));
      // Must stop the test when the sizes differ, because the next loop indexes both lists.
      ASSERT_EQ(world->Peds.size(), fresh->Peds.size());
      // Down is compared person by person, so the check doesn't depend on toJson writing it out.
      for (std::size_t i = 0; i < fresh->Peds.size(); ++i) EXPECT_EQ(world->Peds[i].Down, fresh->Peds[i].Down) << i;
    }
  }
  // The lines went through reused records (else this test would show nothing).
  EXPECT_LT(static_cast<int>(records.size()), handled);
}

TEST(Snapshot, BrokenLineKeepsTheCurrentSnapshot) {
  handleGameLine(R"({"t":"snap","ms":1})");
  auto first = currentWorld();
  handleGameLine(R"({"t":"snap","ms":"two"})");
  // Compares the pointers, not the contents: the refused line must not even publish an equal copy.
  EXPECT_EQ(currentWorld(), first);
  handleGameLine(R"({"t":"snap","ms":3})");
  ASSERT_TRUE(currentWorld());
  EXPECT_EQ(currentWorld()->MS, 3);
  EXPECT_EQ(first->MS, 1);  // a published snapshot never changes
  // At least 1, as other tests in the same process may have sent bad snapshots too.
  EXPECT_GE(messageCounters().badSnapshots, 1u);
}

TEST(Snapshot, ObserversSeePreviousThenCurrent) {
  std::vector<std::pair<long long, long long>> seen;
  // The observer stays connected as long as the returned handle holds it.
  auto listening = snapshotPoints().observers.connect(
      [&](const SnapshotPtr& previous, const SnapshotPtr& current) {
        // There may be no previous snapshot at all, which is noted as -1.
        seen.emplace_back(previous ? previous->MS : -1, current->MS);
      },
      SnapshotObserver::DetectEvents);
  handleGameLine(R"({"t":"snap","ms":10})");
  handleGameLine(R"({"t":"snap","ms":11})");
  // Disconnects the observer, which refers to a local of this test, before other tests publish
  // snapshots.
  listening.reset();
  ASSERT_EQ(seen.size(), 2u);
  // Only the second pair is checked. What came before the first line depends on the tests that ran
  // earlier.
  EXPECT_EQ(seen[1], (std::pair<long long, long long>{10, 11}));
}

// Builds a record without handleGameLine, so the cases below hand pickTarget their own snapshot
// and the current world plays no part.
SnapshotPtr world(const std::string& json) {
  auto s = parseSnapshot(json);
  EXPECT_TRUE(s) << s.error().message;
  return std::make_shared<const Snapshot>(*s);
}

struct TargetCase {
  const char* name;
  std::string snapshot;
  double range;
  const char* expected;  // empty: none
};

// A living person the player aims at is taken even beyond the range, like the one at 40 with a
// range of 15. Otherwise distance and direction from the camera are weighed among living humans in
// range: at 5 each the one ahead wins, but 3 behind beats 10 ahead. Height counts towards the
// range, so 10 across and 12 up is about 15.6 and too far. On an equal score the first in the list
// stays.
class PickTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(PickTarget, Chooses) {
  // Player and camera default to the origin and heading 0 when the line leaves them out, so most
  // cases give only the people's coordinates.
  auto p = pickTarget(world(GetParam().snapshot), GetParam().range);
  // A zero first character means an empty text, which here stands for nobody chosen.
  if (*GetParam().expected == 0) {
    EXPECT_FALSE(p);
  } else {
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ID, GetParam().expected);
  }
}

// Camera heading 0 looks along +y.
INSTANTIATE_TEST_SUITE_P(
    Table, PickTarget,
    testing::Values(
        TargetCase{
            "AimBeyondRange",
            R"({"player":{"aim":"far"},"peds":[{"id":"near","human":true,"y":2},{"id":"far","human":true,"y":40}]})",
            15, "far"},
        TargetCase{
            "AimAtDeadFallsBack",
            R"({"player":{"aim":"far"},"peds":[{"id":"near","human":true,"y":2},{"id":"far","human":true,"dead":true,"y":4}]})",
            15, "near"},
        TargetCase{"AimAtZerosIgnored",
                   R"({"player":{"aim":"00000000000000000000000000000000"},"peds":[{"id":"a","human":true,"x":3}]})",
                   15, "a"},
        TargetCase{"AheadBeatsBehind",
                   R"({"peds":[{"id":"behind","human":true,"y":-5},{"id":"ahead","human":true,"y":5}]})", 15, "ahead"},
        TargetCase{
            "CameraTurnsTheChoice",
            R"({"cam":{"rz":180},"peds":[{"id":"north","human":true,"y":5},{"id":"south","human":true,"y":-5}]})", 15,
            "south"},
        TargetCase{"CloserBehindCanWin",
                   R"({"peds":[{"id":"ahead","human":true,"y":10},{"id":"behind","human":true,"y":-3}]})", 15,
                   "behind"},
        TargetCase{"EqualScoreFirstWins",
                   R"({"peds":[{"id":"one","human":true,"x":5},{"id":"two","human":true,"x":-5}]})", 15, "one"},
        TargetCase{"OnlyDeadOrAnimals",
                   R"({"peds":[{"id":"dead","human":true,"dead":true,"y":2},{"id":"dog","human":false,"y":2}]})", 15,
                   ""},
        TargetCase{"OutOfRange", R"({"peds":[{"id":"a","human":true,"y":20}]})", 15, ""},
        TargetCase{"RangeIsThreeDimensional", R"({"peds":[{"id":"up","human":true,"y":10,"z":12}]})", 15, ""},
        TargetCase{"StandingOnThePlayer", R"({"peds":[{"id":"here","human":true,"z":1}]})", 15, "here"}),
    [](const auto& info) { return std::string(info.param.name); });

// Before the first snapshot there is no world, and a null pointer has to give no target.
TEST(PickTarget, NoSnapshot) { EXPECT_FALSE(pickTarget(nullptr, 15)); }

}  // namespace
}  // namespace corvane
