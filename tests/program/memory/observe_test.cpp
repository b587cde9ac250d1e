/*
 * Follows talk from the event bus to a stored memory: events become observations in a person's
 * open segment, closing a segment queues or drops it, and the memory task or the exit path has the
 * scripted model server summarise it. Bus events are handled in the background, so a test waits
 * for idle() before it looks at segments. Open segments and counters are shared with that work and
 * read under the store's mutex. Tests move the clock by hand to make a segment quiet or a memory
 * older.
 */
#include "program/memory/observe.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "program/base/background.h"
#include "program/dialogue/player_lines.h"
#include "program/events/bus.h"
#include "program/memory/recall.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

using namespace std::chrono_literals;

class ObserveTest : public MemoryTest {
 protected:
  // False means the wait gave up, so callers assert the result: reading segments with work still
  // pending could miss observations.
  static bool idle() {
    return corvane::test::waitUntil([] { return corvane::backgroundIdle(); });
  }
  // Returns a copy, so the caller can inspect it after the lock is released. A key without an open
  // segment gives an empty list, whether it never had one or it was closed.
  static std::vector<Observation> openOf(const std::string& key) {
    std::lock_guard lock(memoryStore().mutex);
    auto it = segments().open.find(key);
    return it == segments().open.end() ? std::vector<Observation>{} : it->second;
  }
  // Takes a pointer to member, so one locked read serves all the counters, as in
  // counter(&Segments::queued).
  static std::int64_t counter(std::int64_t Segments::*which) {
    std::lock_guard lock(memoryStore().mutex);
    return segments().*which;
  }
  static void say(const std::string& from, const std::string& to, const std::string& text) {
    events::emitEvent({.Type = "dialogue", .Originator = from, .Target = to, .Text = text});
  }
  // A rule without "match" answers whatever the chat prompt says, so it belongs after the rules
  // that are specific.
  static tools::Json reply(const std::string& text) { return {{"api", "chat"}, {"reply", text}}; }
};

TEST_F(ObserveTest, AnEventOnTheBusReachesThePeopleWhoTookPartOrHeardIt) {
  addPerson({entity(1), "Rosa"});                                // talked before, 30 m away
  addPerson({entity(2), "Dom"});                                 // talked before, 30.1 m away
  addPerson({entity(3), "Passer", 0});                           // never spoke: observes nothing, even as target
  addPerson({entity(4), "Kit", 0, false, /*persistent=*/true});  // persistent, far away
  world({{entity(1), 30}, {entity(2), 30.1}, {entity(3), 3}, {entity(4), 200}});
  events::emitEvent({.Type = "dialogue_player", .Originator = "player", .Target = entity(3), .Text = "Vic: evening."});
  // Rosa is within 30 m of the player, the target here, but 170 m from Kit who speaks. Her single
  // observation below shows that being near the target is not enough to hear a line.
  events::emitEvent({.Type = "dialogue", .Originator = entity(4), .Target = "player", .Text = "Kit: keep up."});
  ASSERT_TRUE(idle());
  auto rosa = openOf(entity(1));
  ASSERT_EQ(rosa.size(), 1u);
  EXPECT_EQ(rosa[0].Text, "Vic: evening.");
  EXPECT_EQ(rosa[0].Type, "dialogue_player");
  // Actors are names, not entity keys, with the speaker first. The target is listed although he
  // keeps no segment himself.
  EXPECT_EQ(rosa[0].Actors, (std::vector<std::string>{"Vic", "Passer"}));
  EXPECT_TRUE(openOf(entity(2)).empty());
  EXPECT_TRUE(openOf(entity(3)).empty());
  EXPECT_EQ(openOf(entity(4)).size(), 1u);  // its own line, as originator
  EXPECT_TRUE(openOf("player").empty());
}

TEST_F(ObserveTest, ThePlayersFirstLineToAStrangerIsInTheStrangersSegment) {
  addPerson({entity(3), "Passer", 0});
  world({{entity(3), 3}});
  // Passer has never spoken, and an event emitted directly leaves such a person without a segment.
  // Going through the dialogue code must therefore count him as spoken to before the line is
  // observed.
  dialogue::playerSaysNow({entity(3), "Evening. Seen a red car?", "typed"});
  ASSERT_TRUE(idle());
  auto passer = openOf(entity(3));
  ASSERT_FALSE(passer.empty());
  EXPECT_EQ(passer[0].Type, "dialogue_player");
  EXPECT_NE(passer[0].Text.find("Seen a red car?"), std::string::npos) << passer[0].Text;
}

TEST_F(ObserveTest, IgnoredTypesEmptyTextsAndSwitchedOffSummariesAddNothing) {
  addPerson({entity(1), "Rosa"});
  world({{entity(1), 1}});
  // If the announcement of a memory were observed, stored memories could lead to further memories.
  events::emitEvent({.Type = "memory_created", .Originator = entity(1), .Text = "Rosa remembers: x"});
  ASSERT_TRUE(idle());
  events::Event blank;
  blank.Type = "dialogue";
  blank.Originator = entity(1);
  blank.Time = timeNow();
  // Called directly, not through the bus, so the check can follow without waiting. The speaker is
  // known and near, which leaves the empty text as the only reason to add nothing.
  memoryObserve(blank);
  EXPECT_TRUE(openOf(entity(1)).empty());
  updateConfig([](Config& c) { c.MemorySummaries = false; });
  say(entity(1), "player", "Rosa: hi");
  ASSERT_TRUE(idle());
  EXPECT_TRUE(openOf(entity(1)).empty());
}

TEST_F(ObserveTest, SegmentsCloseWhenQuietLongOrFullAndSmallOnesAreDropped) {
  addPerson({entity(1), "Rosa"});
  addPerson({entity(2), "Dom"});
  // 999 m apart, neither hears the other, so the segments hold exactly 2 and 40 observations.
  world({{entity(1), 1}, {entity(2), 1000}});
  say(entity(1), "player", "Rosa: one");
  say(entity(1), "player", "Rosa: two");
  for (int i = 0; i < 40; ++i) say(entity(2), "", "Dom: line " + std::to_string(i));
  ASSERT_TRUE(idle());
  closeSegments(false);  // Dom's is full; Rosa's is neither quiet nor long yet
  EXPECT_EQ(counter(&Segments::queued), 1);
  EXPECT_EQ(openOf(entity(1)).size(), 2u);
  testClock().advance(121s);
  closeSegments(false);  // quiet now, but two observations are fewer than three
  EXPECT_EQ(counter(&Segments::dropped), 1);
  EXPECT_TRUE(openOf(entity(1)).empty());
  // No memory task runs in this test, so the closed segment is still in the queue to be taken out
  // and inspected.
  auto queued = segments().queue.tryPop();
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->Actor, entity(2));
  EXPECT_EQ(queued->Obs.size(), 40u);
}

TEST_F(ObserveTest, AFullQueueLosesTheSegmentAndCountsItDropped) {
  addPerson({entity(1), "Rosa"});
  world({{entity(1), 1}});
  // These go straight into the queue, past closeSegments, so the queued counter stays 0 while the
  // queue is full.
  for (std::size_t i = 0; i < kSegmentQueue; ++i) ASSERT_TRUE(segments().queue.tryPush(Segment{}));
  // Three observations are enough to keep a segment, so the drop counted below can only come from
  // the full queue.
  for (int i = 0; i < 3; ++i) say(entity(1), "player", "Rosa: " + std::to_string(i));
  ASSERT_TRUE(idle());
  // True closes the segment although it is neither quiet nor full.
  closeSegments(true);
  EXPECT_EQ(counter(&Segments::dropped), 1);
  EXPECT_EQ(counter(&Segments::queued), 0);
}

TEST_F(ObserveTest, ADialogueBecomesASegmentTheSegmentAMemoryAndRecallFindsIt) {
  addPerson({entity(1), "Rosa"});
  world({{entity(1), 2}});
  // The JSON sits inside other text and uses a scale of ten: importance 7 is stored as 0.7, and
  // "Curious" in lower case.
  server.setScript(
      {{"rules",
        {reply("Sure. {\"content\": \"Vic and I talked about the harbour boats at night.\", \"importance\": 7, "
               "\"emotion\": \"Curious\", \"tags\": [\"harbour\"], \"skip\": false}")}}});
  say(entity(1), "player", "Rosa: the boats come in at night.");
  say("player", entity(1), "Vic: which boats?");
  say(entity(1), "player", "Rosa: the harbour ones.");
  ASSERT_TRUE(idle());
  // Leaving the test requests stop and joins the thread, so runMemory has to return when its token
  // is stopped.
  std::jthread task([](std::stop_token stop) { runMemory(stop); });
  closeSegments(true);
  // The queued counter goes down again when the task takes a segment, so both conditions together
  // mean that the one segment was taken and finished.
  ASSERT_TRUE(
      corvane::test::waitUntil([] { return counter(&Segments::generated) == 1 && counter(&Segments::queued) == 0; }));
  auto prompt = server.requests().back().json()["messages"][0]["content"].get<std::string>();
  EXPECT_NE(prompt.find("Rosa: the boats come in at night.\n"), std::string::npos);
  EXPECT_NE(prompt.find("You are Rosa."), std::string::npos);
  auto stored = memoriesOf(entity(1));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Source, "segment");
  EXPECT_EQ(stored[0].SegmentSize, 3);
  EXPECT_DOUBLE_EQ(stored[0].Importance, 0.7);
  EXPECT_EQ(stored[0].Emotion, "curious");
  // Rosa owns the memory and is left out of its actors, though she spoke two of the three lines.
  EXPECT_EQ(stored[0].Actors, std::vector<std::string>{"Vic"});

  // One hour makes the decay of recency and importance large enough to check.
  testClock().advance(1h);
  auto found = recallExplain(entity(1), "the harbour boats", 5, false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Content, "Vic and I talked about the harbour boats at night.");
  EXPECT_GT(found[0].Parts.at("semantic"), 0.5);
  // Every word of the query occurs in the memory, hence the full keyword part.
  EXPECT_NEAR(found[0].Parts.at("keyword"), 1.0, 1e-9);
  // The score is (0.4 x effective importance + 0.6) times the weighted parts (default weights).
  const auto& p = found[0].Parts;
  // The six weights add up to 1, so the sum stays within 0 to 1 when the parts do. The importance
  // factor runs from 0.6 to 1, so an unimportant memory keeps 60% of its score.
  const double weighted = 0.45 * p.at("semantic") + 0.15 * p.at("temporal") + 0.15 * p.at("actor") +
                          0.05 * p.at("emotional") + 0.1 * p.at("location") + 0.1 * p.at("keyword");
  EXPECT_NEAR(found[0].Score, (0.4 * p.at("importance") + 0.6) * weighted, 0.002);
  // Recency falls with a time constant of 72 hours: after one hour exp(-1/72) is about 0.986.
  EXPECT_NEAR(p.at("temporal"), std::exp(-1.0 / 72), 0.001);
  // Only 60% of the importance decays, here over 1.2 x 14 = 16.8 days, so 0.7 can never sink below
  // 0.28. After one hour it is about 0.699.
  EXPECT_NEAR(p.at("importance"), 0.7 * (0.4 + 0.6 * std::exp(-(1.0 / 24) / (1.2 * 14))), 0.001);
}

TEST_F(ObserveTest, TheModelsReplyDecidesBetweenAMemoryASkipAndAFailure) {
  addPerson({entity(1), "Rosa"});
  // One observation is enough here, because the minimum of three applies when a segment closes,
  // not in generateMemory.
  const std::vector<Observation> obs = {{timeNow(), "Rosa: hi", "dialogue", {"Rosa", "Vic"}, ""}};
  struct Case {
    tools::Json rule;
    Summary outcome;
    std::string content;
    double importance;
  };
  // A skip flag wins over usable content. Text after a think block is stored as it stands with
  // importance 0.5. When "content" is not a string the whole reply becomes the memory, and its 0.9
  // is ignored in favour of 0.5.
  const Case cases[] = {
      {reply("none"), Summary::Skipped, "", 0},
      {reply("{\"content\": \"A long enough memory.\", \"skip\": true}"), Summary::Skipped, "", 0},
      {reply("<think>hmm</think>I walked home with Vic in the rain."), Summary::Generated,
       "I walked home with Vic in the rain.", 0.5},
      {reply("{\"content\": 42, \"importance\": 0.9}"), Summary::Generated, "{\"content\": 42, \"importance\": 0.9}",
       0.5},
      {{{"api", "chat"}, {"status", 500}}, Summary::Failed, "", 0},
  };
  for (const auto& c : cases) {
    server.setScript({{"rules", {c.rule}}});
    // Gives each memory a time of its own, so that after[0] is the one just made: the newest comes
    // first.
    testClock().advance(1s);
    auto before = memoriesOf(entity(1)).size();
    EXPECT_EQ(generateMemory(entity(1), "", obs), c.outcome) << c.rule.dump();
    auto after = memoriesOf(entity(1));
    if (c.content.empty()) {
      EXPECT_EQ(after.size(), before);
    } else {
      ASSERT_EQ(after.size(), before + 1);
      EXPECT_EQ(after[0].Content, c.content);
      EXPECT_DOUBLE_EQ(after[0].Importance, c.importance);
    }
  }
  EXPECT_EQ(counter(&Segments::skipped), 2);
  EXPECT_EQ(counter(&Segments::generated), 2);
  EXPECT_EQ(counter(&Segments::failed), 1);
}

TEST_F(ObserveTest, SegmentsOpenAtExitAreStoredSummarisedOrAsPlainText) {
  addPerson({entity(1), "Rosa"});
  addPerson({entity(2), "Dom"});
  addPerson({entity(3), "Lou"});
  // Thousands of metres apart, so each segment holds only its owner's three lines.
  world({{entity(1), 2}, {entity(2), 3000}, {entity(3), 6000}});
  for (int i = 0; i < 3; ++i) say(entity(1), "", "Rosa: quick " + std::to_string(i));
  for (int i = 0; i < 3; ++i) say(entity(2), "", "Dom: slow " + std::to_string(i));
  for (int i = 0; i < 3; ++i) say(entity(3), "", "Lou: refused " + std::to_string(i));
  ASSERT_TRUE(idle());
  // The three people meet three outcomes: Dom's answer takes 20 seconds against a budget of 2,
  // Lou's call is refused, and Rosa falls through to the last rule and gets a summary.
  server.setScript({{"rules",
                     {{{"api", "chat"}, {"match", "You are Dom"}, {"delay_ms", 20000}, {"reply", "too late"}},
                      {{"api", "chat"}, {"match", "You are Lou"}, {"status", 503}},
                      reply("{\"content\": \"Rosa kept talking to herself.\", \"importance\": 0.4}")}}});
  closeSegmentsAtExit(std::chrono::seconds(2));
  auto rosa = memoriesOf(entity(1));
  ASSERT_EQ(rosa.size(), 1u);
  EXPECT_EQ(rosa[0].Content, "Rosa kept talking to herself.");
  auto dom = memoriesOf(entity(2));
  ASSERT_EQ(dom.size(), 1u);
  // The plain text keeps the first and the last line, and the memory still counts as coming from a
  // segment.
  EXPECT_NE(dom[0].Content.find("Dom: slow 0"), std::string::npos) << dom[0].Content;
  EXPECT_NE(dom[0].Content.find("Dom: slow 2"), std::string::npos);
  EXPECT_EQ(dom[0].Source, "segment");
  auto lou = memoriesOf(entity(3));
  ASSERT_EQ(lou.size(), 1u);  // a refused call at exit loses nothing either
  EXPECT_NE(lou[0].Content.find("Lou: refused 1"), std::string::npos);
  EXPECT_TRUE(dirty());
  // The writers ran on the program's pool, and none is left waiting on a call.
  EXPECT_TRUE(idle());
}

// The exit's writers share the program's bounded pool: when it takes no more work, the segments are
// still all kept, as plain text, at once and without a call.
TEST_F(ObserveTest, SegmentsTheBusyPoolCannotTakeAreKeptAsPlainText) {
  addPerson({entity(1), "Rosa"});
  addPerson({entity(2), "Dom"});
  world({{entity(1), 2}, {entity(2), 3}});
  for (int i = 0; i < 3; ++i) say(entity(1), "", "Rosa: busy " + std::to_string(i));
  for (int i = 0; i < 3; ++i) say(entity(2), "", "Dom: busy " + std::to_string(i));
  ASSERT_TRUE(idle());
  // A usable answer is ready on purpose: if a call were made, the memory would read "A summary."
  // and the request count would not be 0.
  server.setScript({{"rules", {reply("{\"content\": \"A summary.\", \"importance\": 0.4}")}}});
  std::mutex m;
  std::condition_variable_any released;
  bool release = false;
  auto& pool = Program::current().background();
  // Holds a worker until release is set or the pool asks it to stop. It uses the test's locals by
  // reference, so they must outlive every blocker, which the idle wait after the release ensures.
  auto block = [&](std::stop_token stop) {
    std::unique_lock lock(m);
    released.wait(lock, stop, [&] { return release; });
  };
  // The limit ends the test if submit never reports a full pool.
  int blockers = 0;
  while (pool.submit("blocker", block)) ASSERT_LT(++blockers, 10000);
  // A worker that was still starting takes one more from the queue: fill again once all of them run.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return pool.running() == pool.workers(); }));
  while (pool.submit("blocker", block)) ASSERT_LT(++blockers, 10000);
  // Real time, since the test clock only moves by hand. The limit of 20 seconds is below the
  // budget of 30, so waiting out the budget would fail.
  const auto started = std::chrono::steady_clock::now();
  closeSegmentsAtExit(std::chrono::seconds(30));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));  // no wait for the pool
  {
    // Set under the mutex, so a blocker cannot miss the change between checking the flag and going
    // to sleep.
    std::lock_guard lock(m);
    release = true;
  }
  released.notify_all();
  ASSERT_TRUE(idle());
  // Checked after the pool has drained, so it also shows that no writer stayed queued to make its
  // call later.
  EXPECT_EQ(server.requestCount(), 0u);
  for (const auto& [id, line] : {std::pair{entity(1), "Rosa: busy 2"}, std::pair{entity(2), "Dom: busy 0"}}) {
    auto kept = memoriesOf(id);
    ASSERT_EQ(kept.size(), 1u) << id;
    EXPECT_NE(kept[0].Content.find(line), std::string::npos) << kept[0].Content;
  }
}

TEST_F(ObserveTest, StatusReportsOpenSegmentsCountersAndTheEmbedder) {
  addPerson({entity(1), "Rosa"});
  world({{entity(1), 2}});
  say(entity(1), "", "Rosa: one");
  say(entity(1), "", "Rosa: two");
  ASSERT_TRUE(idle());
  // Stored directly, so the total is 1 while the two open observations are counted apart from it.
  storeMemory(entity(1), "Something to count.", 0.5, "", {}, "", {});
  auto status = memoryStatus();
  EXPECT_EQ(status["total"], 1);
  EXPECT_EQ(status["npcs"], 1);
  EXPECT_EQ(status["open_events"], 2);
  ASSERT_EQ(status["open_segments"].size(), 1u);
  EXPECT_EQ(status["open_segments"][0]["actor"], entity(1));
  EXPECT_EQ(status["open_segments"][0]["since"], "just now");
  EXPECT_EQ(status["embedding"], "Corvane offline (hashing, 384 dims)");
  EXPECT_EQ(status["enabled"], true);
  updateConfig([](Config& c) {
    c.EmbeddingProvider = "local-test";
    c.EmbeddingModel = "embed-small";
  });
  // The status follows the configuration at the time of the call: with a provider set, it names
  // provider and model in place of the offline embedder.
  EXPECT_EQ(memoryStatus()["embedding"], "local-test / embed-small");
}

}  // namespace
}  // namespace corvane::memory::test
