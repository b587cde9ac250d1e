// Recalling persistent characters through the real store and the real game link.
#include <gtest/gtest.h>

#include <mutex>

#include "program/link/game_state.h"
#include "program/npcs/persistent.h"
#include "program/npcs/recall_person.h"
#include "tests/program/npcs/people_fixture.h"
#include "tests/support/notice_stand_in.h"

namespace corvane::npcs {
namespace {

using namespace std::chrono_literals;

// The recall blocks while it waits for the game, so it runs on a second thread and the test thread
// plays the game's part. A test calls start(), answers the commands it receives, then calls
// finish() for the outcome.
class Recall : public test::PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    snapshot({{.id = test::entity(1), .x = 5, .mk = "0000ABCD"}});
    ASSERT_TRUE(persistNPC(test::entity(1), "r"));
    // The enrichment that follows persisting names the person; the tests name them after it.
    ASSERT_TRUE(corvane::test::waitUntil([] { return npcSnapshot(test::entity(1)).Bio.has_value(); }));
    // Emptying the sent commands here keeps those of the setup out of the lists that the tests
    // compare.
    withNPC(test::entity(1), [](NPC& npc) { npc.Name = "Tamika"; });
    (void)sent();
  }
  // Runs a recall on its own thread; the test plays the game meanwhile.
  void start(bool walkUp = true) {
    done = false;
    runner = std::jthread([this, walkUp] {
      // The lock is taken only after the recall returns, so a test can look at done while the
      // recall is still waiting.
      auto r = recallPersonaNow("cv-0001", walkUp);
      std::lock_guard lock(mutex);
      result = r;
      done = true;
    });
  }
  // Joining waits for the recall to end, so its questions have to be answered first. Call it once
  // per start(): joining a thread that was already joined throws.
  Result<RecallResult> finish() {
    runner.join();
    std::lock_guard lock(mutex);
    return result;
  }
  std::mutex mutex;  // guards result and done
  Result<RecallResult> result;
  bool done = false;
  // Declared last and so destroyed first: if a test stops early, the destructor joins the thread
  // while mutex, result and done still exist.
  std::jthread runner;
};

// The limit for moving lies between 59 and 61 m. A ped missing from the snapshot is moved too, as
// long as the game answers that it exists.
TEST_F(Recall, APedStillInTheGameIsUsedAndMovedWhenFar) {
  std::string me = test::entity(1), zero = std::string(kZeroId);
  struct Case {
    const char* name;
    std::vector<test::SnapPed> world;
    std::string how;
    bool placed;
  } cases[] = {
      {"59 m away", {{.id = me, .y = 59, .mk = "ABCD"}}, "nearby", false},
      {"61 m away", {{.id = me, .y = 61, .mk = "ABCD"}}, "moved", true},
      {"outside the picture", {}, "moved", true},
  };
  for (const auto& c : cases) {
    snapshot(c.world);
    start();
    std::string line = awaitCommand("EXISTS");
    // The person was persisted with model 0000ABCD, and "abcd" counts as the same: neither case
    // nor leading zeros matter.
    answer("exists", requestOf(line), R"("exists":true,"mk":"abcd")");
    auto r = finish();
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    EXPECT_EQ(r->How, c.how) << c.name;
    EXPECT_EQ(r->Message, "Tamika is on the way");
    // The order counts: a far ped is first placed 18 m off and only then told to approach. EXISTS
    // is not in the list because awaitCommand already took it.
    std::vector<std::string> expected;
    if (c.placed) expected.push_back("ACT\tplace\t" + me + "\t" + zero + "\t0.00,-18.00,0.00");
    expected.push_back("ACT\tapproach\t" + me + "\t" + zero + "\t");
    EXPECT_EQ(sent(), expected) << c.name;
  }
}

// The id still exists but now has model ffff instead of 0000ABCD, so it belongs to somebody else
// and the person is spawned anew from the recorded model.
TEST_F(Recall, AnotherModelUnderTheIdMeansARespawn) {
  std::string stranger = test::entity(2), born = test::entity(7);
  snapshot({{.id = test::entity(1), .mk = "FFFF"}});
  start(false);
  answer("exists", requestOf(awaitCommand("EXISTS")), R"("exists":true,"mk":"ffff")");
  std::string spawn = awaitCommand("SPAWN");
  EXPECT_TRUE(spawn.starts_with("SPAWN\t" + requestOf(spawn) + "\t0000ABCD\t0.00,-9.00,0.00")) << spawn;
  // The new ped is put into the snapshot before the spawn is answered, since a spawn only counts
  // once its ped shows up.
  snapshot({{.id = born, .y = -9, .mk = "ABCD"}});
  answer("spawned", requestOf(spawn), R"("ok":true,"id":")" + born + "\"");
  auto r = finish();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->How, "respawned");
  EXPECT_EQ(r->Entity, born);
  EXPECT_EQ(r->Message, "Tamika was respawned (same model; the game may dress them differently than before)");
  // The key stays cv:cv-0001 while the entity id behind it changes to the new ped.
  NPC npc = npcSnapshot("cv:cv-0001");
  EXPECT_EQ(npc.ID, born);
  EXPECT_EQ(npc.Respawns, 1);
  EXPECT_FALSE(npc.Despawned);
  (void)stranger;
}

TEST_F(Recall, APedThatNeverShowsUpIsNotASuccess) {
  // Nobody of the same look nearby: the recall fails and says why; with one, it takes over.
  for (bool lookalike : {false, true}) {
    // Without an id there is no ped to ask about, so the recall goes straight to SPAWN. This also
    // detaches the person again for the second round.
    withNPC("cv:cv-0001", [](NPC& npc) { npc.ID.clear(); });
    std::vector<test::SnapPed> world;
    if (lookalike) world.push_back({.id = test::entity(5), .y = 100, .mk = "abcd"});
    snapshot(world);
    start();
    // Each spawn is answered, but its ped never comes into the picture while the game plays on.
    std::string spawn = awaitCommand("SPAWN");
    ASSERT_FALSE(spawn.empty());
    answer("spawned", requestOf(spawn), R"("ok":true,"id":")" + test::entity(8) + "\"");
    int spawns = 1;
    // Game time has to keep moving for the recall to give up on a ped, so the loop plays in steps
    // of 250 ms and answers further spawns until done is set.
    while (true) {
      {
        std::lock_guard lock(mutex);
        if (done) break;
      }
      play(250ms);
      while (auto line = client.nextLine(10ms)) {
        if (line->starts_with("SPAWN")) {
          ++spawns;
          answer("spawned", requestOf(*line), R"("ok":true,"id":")" + test::entity(9) + "\"");
        }
      }
    }
    // The first SPAWN and one retry make 2; after that the recall looks for a lookalike.
    EXPECT_EQ(spawns, 2) << "spawned again closer";
    auto r = finish();
    if (!lookalike) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message,
                "spawn failed: the spawned ped didn't show up; and nobody of the same look is nearby to play them");
    } else {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->How, "recast");
      EXPECT_EQ(r->Entity, test::entity(5));
      EXPECT_EQ(npcKeyFor(test::entity(5)), "cv:cv-0001");
    }
  }
}

// These recalls end before any command is sent, so they can run on the test's own thread. A model
// of "0000" counts as not recorded. The changes add up: in the last case the model is still
// missing, yet the error names the death, which is therefore checked first.
TEST_F(Recall, ErrorsBeforeTheGameIsAsked) {
  snapshot({});
  withNPC("cv:cv-0001", [](NPC& npc) {
    npc.ID.clear();
    npc.ModelKey = "0000";
  });
  struct Case {
    const char* cvid;
    std::function<void(NPC&)> change;
    std::string error;
  } cases[] = {
      {"cv-0099", {}, "no persistent NPC cv-0099"},
      {"cv-0001", {}, "Tamika can't be respawned: their model wasn't recorded"},
      {"cv-0001", [](NPC& npc) { npc.Deceased = true; }, "Tamika is dead"},
  };
  for (const auto& c : cases) {
    if (c.change) withNPC("cv:cv-0001", c.change);
    auto r = recallPersonaNow(c.cvid, true);
    ASSERT_FALSE(r) << c.cvid;
    EXPECT_EQ(r.error().message, c.error);
  }
}

TEST_F(Recall, OutsidePlayTheRecallWaitsAndTellsTheOutcome) {
  std::vector<std::string> notices;
  std::mutex noticeMutex;
  // Notices can arrive on another thread, hence the mutex. The callback refers to locals of this
  // test, so catching is stopped before they go.
  corvane::test::catchNotices([&](std::string_view, std::string_view, std::string_view text) {
    std::lock_guard lock(noticeMutex);
    notices.emplace_back(text);
  });
  test::testClock().advance(2s);  // no progress: paused
  ASSERT_NE(gameState(), kPlaying);
  EXPECT_FALSE(recallPersona("cv-0042", true)) << "unknown at once";
  // Queuing checks that the person exists but not whether they are alive; the death only comes out
  // when the queued recall runs, and is told in a notice.
  withNPC("cv:cv-0001", [](NPC& npc) { npc.Deceased = true; });
  auto queued = recallPersona("cv-0001", true);
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->How, "queued");
  EXPECT_EQ(queued->Message, "Tamika will be brought to you as soon as you're back in the game");
  // Each check plays another 250 ms, which brings the game back to playing and lets the queued
  // recall run.
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    play(250ms);
    std::lock_guard lock(noticeMutex);
    return !notices.empty();
  }));
  std::lock_guard lock(noticeMutex);
  EXPECT_EQ(notices.front(), "Couldn't bring Tamika: Tamika is dead");
  corvane::test::stopCatchingNotices();
}

}  // namespace
}  // namespace corvane::npcs
