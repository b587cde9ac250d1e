// Who is dead or knocked out, and the groans of the knocked-out, queued on the utterance queue.
#include "tests/program/dialogue/dialogue_fixture.h"

#include "program/base/port.h"
#include "program/npcs/npc.h"
#include "program/npcs/npcstore.h"
#include "program/speech/install.h"
#include "program/speech/senses_port.h"
#include "program/speech/speaker_state.h"
#include "program/speech/utterances.h"

namespace corvane::speech::test {
namespace {

using namespace std::chrono_literals;
using dialogue::test::DialogueTest;
using dialogue::test::entity;
using dialogue::test::publish;
using dialogue::test::Someone;
using dialogue::test::testClock;

class SpeakerStates : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    install(program);
  }

  // Snapshots every 250 ms for a while; the groans queued meanwhile, with the seconds they came at.
  std::vector<std::pair<double, UtterancePtr>> watch(const std::vector<Someone>& people, Duration total,
                                                     Duration every = 250ms) {
    std::vector<std::pair<double, UtterancePtr>> groans;
    SteadyTime start = testClock().steadyNow();
    for (Duration t{0}; t <= total; t += every) {
      publish(people);
      while (auto line = takeNextLine(0s, {}))
        groans.emplace_back(std::chrono::duration<double>(testClock().steadyNow() - start).count(), line);
      testClock().advance(every);
    }
    return groans;
  }
};

TEST_F(SpeakerStates, DeadOrUnconsciousByRecordAndSnapshot) {
  std::string dead = entity(1), down = entity(2), fine = entity(3), gone = entity(4);
  publish({{.id = dead, .y = 3, .dead = true},
           {.id = down, .y = 4, .down = true},
           {.id = fine, .y = 5},
           {.id = gone, .y = 6}});
  npcs::withNPC(gone, [](npcs::NPC& n) { n.Deceased = true; });
  publish({{.id = dead, .y = 3, .dead = true}, {.id = down, .y = 4, .down = true}, {.id = fine, .y = 5}});
  struct Case {
    std::string id;
    bool dead, unconscious;
  };
  for (const Case& c :
       {Case{dead, true, false}, Case{down, false, true}, Case{fine, false, false}, Case{gone, true, false},
        Case{"player", false, false}, Case{std::string(32, '0'), false, false}, Case{entity(99), false, false}}) {
    auto state = speakerState(c.id);
    EXPECT_EQ(state.dead, c.dead) << c.id;
    EXPECT_EQ(state.unconscious, c.unconscious) << c.id;
  }
  // The senses' fuller test replaces the snapshot's own once it is installed.
  struct KnockedOut final : SensesPort {
    explicit KnockedOut(std::string id) : id(std::move(id)) {}
    bool unconscious(const Ped& p) override { return p.ID == id; }
    std::string id;
  };
  portOf<SensesPort>().replace(std::make_shared<KnockedOut>(fine));
  EXPECT_TRUE(speakerState(fine).unconscious);
  EXPECT_FALSE(speakerState(down).unconscious);
}

TEST_F(SpeakerStates, AKnockedOutPersonGroansOnItsOwnScheduleThroughTheLines) {
  std::string id = entity(5);
  auto groans = watch({{.id = id, .y = 10, .down = true}}, 90s);
  ASSERT_GE(groans.size(), 6u);
  // Passes run once a second among the snapshot detectors, which start at the second snapshot (0.25 s): the first
  // groan, 0.5-1.5 s after that, is heard at the pass after it.
  EXPECT_LE(groans[0].first, 2.25);
  EXPECT_GE(groans[0].first, 0.5);
  for (std::size_t i = 1; i < groans.size(); ++i) {
    double gap = groans[i].first - groans[i - 1].first;
    EXPECT_GE(gap, 7.0) << i;
    EXPECT_LE(gap, 15.0) << i;
  }
  std::size_t first = npcs::fnv1a(id) % groanLines.size();
  for (std::size_t i = 0; i < groans.size(); ++i) {
    const auto& line = *groans[i].second;
    EXPECT_EQ(line.text, groanLines[(first + i) % groanLines.size()]) << i;
    EXPECT_TRUE(line.groan);
    EXPECT_EQ(line.vol, "self");
    EXPECT_EQ(line.id, id);
    EXPECT_FALSE(line.name.empty());
  }
}

TEST_F(SpeakerStates, FrequentSnapshotsDoNotMakeGroansFaster) {
  std::string id = entity(6);
  auto fast = watch({{.id = id, .y = 10, .down = true}}, 60s, 50ms);
  EXPECT_LE(fast.size(), 1 + 60 / 7u);
  EXPECT_GE(fast.size(), 60 / 15u);
}

TEST_F(SpeakerStates, OnlyTheKnockedOutNearThePlayerGroan) {
  updateConfig([](Config& c) { c.NearbyRadius = 3; });  // below 5: 16 m
  std::string atEdge = entity(7), beyond = entity(8), dead = entity(9), standing = entity(10);
  auto groans = watch({{.id = atEdge, .y = 16, .down = true},
                       {.id = beyond, .y = 16.5, .down = true},
                       {.id = dead, .y = 2, .dead = true},
                       {.id = standing, .y = 2}},
                      5s);
  ASSERT_FALSE(groans.empty());
  for (const auto& [at, line] : groans) EXPECT_EQ(line->id, atEdge);
}

TEST_F(SpeakerStates, ToPeopleDownAtOnceTheGroansDifferAndWakingUpStartsOver) {
  // Two ids whose lines start at different places of the list.
  std::string a = entity(11), b;
  for (int n = 12; b.empty(); ++n)
    if (npcs::fnv1a(entity(n)) % 6 != npcs::fnv1a(a) % 6) b = entity(n);
  auto both = watch({{.id = a, .y = 5, .down = true}, {.id = b, .y = 6, .down = true}}, 3s);
  std::map<std::string, std::string> firstLine;
  for (const auto& [at, line] : both) firstLine.try_emplace(line->id, line->text);
  ASSERT_EQ(firstLine.size(), 2u);
  EXPECT_NE(firstLine[a], firstLine[b]);

  // a gets up, then goes down again: a new first delay, and its lines go on where they were.
  watch({{.id = a, .y = 5}}, 2s);
  auto again = watch({{.id = a, .y = 5, .down = true}}, 3s);
  ASSERT_FALSE(again.empty());
  // Seen down at the next pass (within a second), then 0.5-1.5 s, then heard at the pass after that.
  EXPECT_GE(again[0].first, 0.5);
  EXPECT_LE(again[0].first, 3.5);
  std::size_t start = npcs::fnv1a(a) % 6;
  EXPECT_EQ(again[0].second->text, groanLines[(start + 1) % 6]);
}

}  // namespace
}  // namespace corvane::speech::test
