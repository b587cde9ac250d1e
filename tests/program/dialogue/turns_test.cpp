// The speech turn queue: which request runs next and when.
#include "program/base/port.h"
#include "tests/program/dialogue/dialogue_fixture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "program/dialogue/turns.h"
#include "program/link/dialogue_port.h"
#include "program/link/game_state.h"
#include "program/speech/install.h"
#include "program/speech/player.h"
#include "program/speech/utterances.h"

namespace corvane::dialogue::test {
namespace {

// What the works of a test did, in order.
class Journal {
 public:
  // The returned work holds a bare pointer to this journal and its own copy of the name, so the
  // journal must outlive every run of the work. The lock is needed because works run on the
  // queue's task or on a player's task while the test reads.
  TurnWork work(std::string name) {
    return [this, name](const std::shared_ptr<SpeechTurn>& turn) {
      std::lock_guard lock(mutex_);
      runs_.push_back({name, turn});
    };
  }
  struct Run {
    std::string name;
    std::shared_ptr<SpeechTurn> turn;
  };
  // Hands out a copy, so a caller can index into it or hold on to a turn without the lock while
  // works go on appending.
  std::vector<Run> runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // Goes through runs() and takes no lock of its own: the mutex is not recursive, so locking it
    // here as well would block forever.
    for (const auto& r : runs()) out.push_back(r.name);
    return out;
  }

 private:
  mutable std::mutex mutex_;  // guards runs_
  std::vector<Run> runs_;
};

// A work that holds its turn until released. It outlives its work: going out of scope, it releases the
// work and waits until the work has left it.
class Gate {
 public:
  ~Gate() {
    std::unique_lock lock(mutex_);
    open_ = true;
    cv_.notify_all();
    // A gate whose work never began is let go at once. The 30 s bound keeps a stuck work from
    // hanging the whole test run.
    cv_.wait_for(lock, std::chrono::seconds(30), [this] { return !entered_ || left_; });
  }
  // The turn is stored before entered_ is set, under one lock, so a test that has seen entered()
  // return true gets the real turn from turn() and not null.
  TurnWork work(std::function<void(const std::shared_ptr<SpeechTurn>&)> after = {}) {
    return [this, after](const std::shared_ptr<SpeechTurn>& turn) {
      std::unique_lock lock(mutex_);
      turn_ = turn;
      entered_ = true;
      cv_.notify_all();
      cv_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
      // The lock is given up while `after` runs, so entered(), turn() and release() stay usable
      // meanwhile. left_ is set only once `after` has returned, which is what the destructor waits
      // for.
      lock.unlock();
      if (after) after(turn);
      lock.lock();
      left_ = true;
      cv_.notify_all();
    };
  }
  bool entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  std::shared_ptr<SpeechTurn> turn() {
    std::lock_guard lock(mutex_);
    return turn_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;  // guards every field below
  std::condition_variable cv_;
  bool entered_ = false, open_ = false, left_ = false;
  std::shared_ptr<SpeechTurn> turn_;
};

class Turns : public DialogueTest {
 protected:
  // Until this is called, requests only pile up and a test can take them itself with nextTurn().
  // Afterwards the queue task takes them too, so a test does one or the other at a time.
  void startQueue() { program.startTask("runTurns", runTurns); }
};

TEST_F(Turns, UrgentRequestsWithOneKeyMergeIntoTheFirst) {
  Journal journal;
  requestSpeak(kUrgent, "gun-pointed", "Ana points a gun at Bo", 0, journal.work("first"));
  requestSpeak(kUrgent, "gun-pointed", "Ana points a gun at Cy", 0, journal.work("second"));
  Json status = turnsStatus();
  ASSERT_EQ(status["waiting"].size(), 1u);
  EXPECT_EQ(status["waiting"][0]["merged"], 2);
  // nextTurn() removes the request and hands it over without running its work, which is why
  // neither "first" nor "second" ever reaches the journal. The merged request keeps the first text
  // and lists the second under `also`.
  auto taken = nextTurn();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->merged, 2);
  EXPECT_EQ(taken->also, (std::vector<std::string>{"Ana points a gun at Cy"}));
  EXPECT_FALSE(nextTurn());
  startQueue();
  // The key is the same, but the earlier request has left the queue, so there is nothing to merge
  // into and this one runs with its own work.
  requestSpeak(kUrgent, "gun-pointed", "third", 0, journal.work("third"));
  ASSERT_TRUE(corvane::test::waitUntil([&] { return journal.names().size() == 1; }));
  EXPECT_EQ(journal.names(), (std::vector<std::string>{"third"}));
}

TEST_F(Turns, OnlyUrgentRequestsWithAKeyMerge) {
  struct Case {
    int prio;
    std::string key;
  };
  // Each row misses one of the two conditions: the first is urgent without a key, the others have
  // a key but another priority. The reactions still count as two here; they fold only when a turn
  // is taken.
  for (const Case& c :
       {Case{kUrgent, ""}, Case{kReaction, "weather"}, Case{kDirected, "arrival"}, Case{kContinuation, "x"}}) {
    purgeTurns();
    requestSpeak(c.prio, c.key, "one", 0, [](const auto&) {});
    requestSpeak(c.prio, c.key, "two", 0, [](const auto&) {});
    EXPECT_EQ(turnsStatus()["waiting"].size(), 2u) << "priority " << c.prio << " key " << c.key;
  }
}

TEST_F(Turns, ContinuationsDeeperThanTheChainLimitAreDropped) {
  updateConfig([](Config& c) { c.MaxChainDepth = 3; });
  // The fourth argument is the depth, and the limit itself is still allowed: with a limit of 3,
  // depth 4 is dropped at the request and depth 3 is queued.
  requestSpeak(kContinuation, "", "too deep", 4, [](const auto&) {});
  // With nothing queued the status holds null under "waiting", not an empty list, so the emptiness
  // checks in these tests ask for null.
  EXPECT_TRUE(turnsStatus()["waiting"].is_null());
  requestSpeak(kContinuation, "", "just deep enough", 3, [](const auto&) {});
  EXPECT_EQ(turnsStatus()["waiting"].size(), 1u);
  // A limit below 1 counts as 3.
  updateConfig([](Config& c) { c.MaxChainDepth = 0; });
  requestSpeak(kContinuation, "", "still fine", 3, [](const auto&) {});
  requestSpeak(kContinuation, "", "dropped", 4, [](const auto&) {});
  EXPECT_EQ(turnsStatus()["waiting"].size(), 2u);
}

TEST_F(Turns, RequestsExpireAfterTheirPrioritysLifetime) {
  struct Case {
    int prio;
    std::string key;
    Duration lifetime;
  };
  // The end of a lifetime is exclusive. An urgent request can still be taken after 9.999 s and is
  // gone at exactly 10 s; each row tries both sides of its own limit.
  for (const Case& c : {Case{kDirected, "arrival", 15s}, Case{kUrgent, "", 10s}, Case{kReaction, "", 8s},
                        Case{kContinuation, "", 6s}}) {
    purgeTurns();
    requestSpeak(c.prio, c.key, "soon gone", 0, [](const auto&) {});
    testClock().advance(c.lifetime - 1ms);
    ASSERT_TRUE(nextTurn()) << "priority " << c.prio << " is gone too early";
    requestSpeak(c.prio, c.key, "soon gone", 0, [](const auto&) {});
    testClock().advance(c.lifetime);
    EXPECT_FALSE(nextTurn()) << "priority " << c.prio << " outlived its lifetime";
  }
  // The key matters as well as the priority: a directed "arrival" lasts 15 s, while a directed
  // "gm" request is still there after three hours.
  requestSpeak(kDirected, "gm", "a scene", 0, [](const auto&) {});
  testClock().advance(std::chrono::hours(3));
  EXPECT_TRUE(nextTurn());
}

TEST_F(Turns, MoreUrgentFirstAndArrivalOrderWithinAPriority) {
  requestSpeak(kUrgent, "a", "urgent one", 0, [](const auto&) {});
  // The steps of 1 ms give each request its own arrival time. The two urgent ones have different
  // keys, so they stay apart and their order can be seen.
  testClock().advance(1ms);
  requestSpeak(kContinuation, "", "continuation", 0, [](const auto&) {});
  testClock().advance(1ms);
  requestSpeak(kUrgent, "b", "urgent two", 0, [](const auto&) {});
  testClock().advance(1ms);
  requestSpeak(kDirected, "", "directed", 0, [](const auto&) {});
  std::vector<std::string> order;
  while (auto r = nextTurn()) order.push_back(r->text);
  // The directed request came last, at 3 ms, and still leads. The urgent ones follow by arrival, 0
  // ms before 2 ms, and the continuation of 1 ms comes after both.
  EXPECT_EQ(order, (std::vector<std::string>{"directed", "urgent one", "urgent two", "continuation"}));
}

TEST_F(Turns, QueuedReactionsFoldIntoTheNewest) {
  requestSpeak(kReaction, "", "reaction at 1 s", 0, [](const auto&) {});
  testClock().advance(1s);
  requestSpeak(kReaction, "", "reaction at 2 s", 0, [](const auto&) {});
  requestSpeak(kUrgent, "", "urgent", 0, [](const auto&) {});
  testClock().advance(1s);
  Journal journal;
  // Unlike an urgent merge, where the first request stays, a fold keeps the newest text and work.
  // The count of 3 is this request plus the two older ones, which `also` lists oldest first.
  requestSpeak(kReaction, "", "reaction at 3 s", 0, journal.work("newest"));
  auto first = nextTurn();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, "urgent");
  auto folded = nextTurn();
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded->text, "reaction at 3 s");
  EXPECT_EQ(folded->merged, 3);
  EXPECT_EQ(folded->also, (std::vector<std::string>{"reaction at 1 s", "reaction at 2 s"}));
  EXPECT_FALSE(nextTurn());
  // The folded turn runs the newest request's work with its counts.
  folded->run(std::make_shared<SpeechTurn>());
  EXPECT_EQ(journal.names(), (std::vector<std::string>{"newest"}));
}

TEST_F(Turns, AGameConversationHoldsQueuedTurnsWhileTheyExpire) {
  publish({}, 0, 0, 0, /*conv=*/true);
  requestSpeak(kDirected, "", "waits", 0, [](const auto&) {});
  requestSpeak(kUrgent, "", "expires", 0, [](const auto&) {});
  EXPECT_FALSE(nextTurn());
  // At 10 s the urgent request reaches the end of its life, while the directed one has 5 s left.
  // nextTurn() hands out nothing during the conversation but still clears away what has expired,
  // hence the single entry below.
  testClock().advance(10s);
  EXPECT_FALSE(nextTurn());
  EXPECT_EQ(turnsStatus()["waiting"].size(), 1u);
  publish({}, 0, 0, 0, /*conv=*/false);
  auto taken = nextTurn();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->text, "waits");
}

TEST_F(Turns, UnpromptedTalkIsRateLimitedAndDirectedTurnsAreNot) {
  updateConfig([](Config& c) {
    c.MaxRecentSpeech = 10;
    c.RecentSpeechWinS = 60;
  });
  // The ten starts fall at 0 s to 9 s and fill the limit of 10 in 60 s, so at 10 s the eleventh
  // request has to wait.
  for (int i = 0; i < 10; ++i) {
    requestSpeak(kUrgent, "", fmt::format("urgent {}", i), 0, [](const auto&) {});
    ASSERT_TRUE(nextTurn()) << i;
    testClock().advance(1s);
  }
  requestSpeak(kUrgent, "", "the eleventh", 0, [](const auto&) {});
  EXPECT_FALSE(nextTurn());
  requestSpeak(kDirected, "", "directed", 0, [](const auto&) {});
  auto directed = nextTurn();
  ASSERT_TRUE(directed);
  EXPECT_EQ(directed->text, "directed");
  EXPECT_FALSE(nextTurn());
  // Once the first start leaves the window (60 s after it) a new one may run; the eleventh has expired.
  testClock().advance(50s);
  // The clock stands at 60 s: the start at 0 s has just left the window and those at 1 s to 9 s
  // remain. That makes nine, so there is room only because the directed start at 10 s does not
  // count towards the limit.
  requestSpeak(kUrgent, "", "fresh", 0, [](const auto&) {});
  auto next = nextTurn();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->text, "fresh");

  // A maximum of 0 switches the limit off. The loop takes each reaction before it asks for the
  // next, so none of them fold and all thirty start without the clock moving.
  updateConfig([](Config& c) { c.MaxRecentSpeech = 0; });
  purgeTurns();
  for (int i = 0; i < 30; ++i) {
    requestSpeak(kReaction, "", "free", 0, [](const auto&) {});
    EXPECT_TRUE(nextTurn()) << i;
  }
}

TEST_F(Turns, TheStatusShowsWaitingAndPreparingTurns) {
  Json empty = turnsStatus();
  EXPECT_TRUE(empty["waiting"].is_null());
  EXPECT_EQ(empty["preparing"], "");
  std::string longText(100, 'x');
  requestSpeak(kReaction, "", longText, 0, [](const auto&) {});
  // Waiting time is shown in whole seconds, rounded down, so 2.9 s reads as 2. The text of 100
  // characters is cut to 79 and an ellipsis, 80 in all.
  testClock().advance(2900ms);
  Json status = turnsStatus();
  ASSERT_EQ(status["waiting"].size(), 1u);
  const Json& entry = status["waiting"][0];
  EXPECT_EQ(entry["priority"], "P3-reaction");
  EXPECT_EQ(entry["text"], std::string(79, 'x') + "\u2026");
  EXPECT_EQ(entry["merged"], 1);
  EXPECT_EQ(entry["waiting_s"], 2);
  // Comparing the dumped text also fixes the order of the fields and the ellipsis written as
  // itself rather than as an escape, which the checks by key above would not notice.
  EXPECT_EQ(status.dump(),
            fmt::format(
                R"({{"waiting":[{{"priority":"P3-reaction","text":"{}…","merged":1,"waiting_s":2}}],"preparing":""}})",
                std::string(79, 'x')));

  // The gate keeps the work from returning, so "preparing" stays filled long enough to be read.
  // The directed request goes ahead of the reaction that is still queued.
  Gate gate;
  requestSpeak(kDirected, "", "Ana arrives", 0, gate.work());
  startQueue();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return gate.entered(); }));
  EXPECT_EQ(turnsStatus()["preparing"], "directed: Ana arrives");
  gate.release();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return turnsStatus()["preparing"] == ""; }));
}

TEST_F(Turns, APlayerLineCancelsTheQueuedTurnAndRunsMeanwhile) {
  Gate queued;
  std::atomic<bool> spoke{false};
  // This callback runs after the gate opens, so it sees whether the turn was cancelled while it
  // was held, as a real work would check before speaking.
  requestSpeak(kReaction, "", "a reaction", 0, queued.work([&](const std::shared_ptr<SpeechTurn>& turn) {
    if (!turn->isCancelled()) spoke = true;
  }));
  startQueue();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return queued.entered(); }));
  Journal player;
  requestSpeak(kPlayer, "ignored", "ignored", 2, player.work("player"));
  // The queue's task is still held at the gate here, so the player's work can only have run on
  // another one.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return player.names().size() == 1; }));
  EXPECT_TRUE(queued.turn()->isCancelled());
  auto turn = player.runs()[0].turn;
  EXPECT_EQ(turn->Mode, "player");
  EXPECT_EQ(turn->Merged, 1);
  EXPECT_EQ(turn->Depth, 2);
  EXPECT_TRUE(turn->AlsoEvents.empty());
  queued.release();
  // "preparing" empties only after the held work has returned, so `spoke` has its final value when
  // it is read below.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return turnsStatus()["preparing"] == ""; }));
  EXPECT_FALSE(spoke.load());
}

TEST_F(Turns, OnlyAMoreUrgentRequestCancelsTheRunningTurn) {
  Gate reaction;
  requestSpeak(kReaction, "", "reaction", 0, reaction.work());
  startQueue();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return reaction.entered(); }));
  // Neither a less urgent request nor one of the same priority cancels the running reaction; the
  // urgent one below does, and by the time requestSpeak() returns. Cancelling only marks the turn:
  // its work stays inside the gate until released.
  requestSpeak(kContinuation, "", "continuation", 0, [](const auto&) {});
  requestSpeak(kReaction, "", "another reaction", 0, [](const auto&) {});
  EXPECT_FALSE(reaction.turn()->isCancelled());
  requestSpeak(kUrgent, "", "urgent", 0, [](const auto&) {});
  EXPECT_TRUE(reaction.turn()->isCancelled());
  reaction.release();

  // Clears whatever the first half left queued, so that the gated urgent request is the next to
  // run.
  purgeTurns();
  Gate urgent;
  requestSpeak(kUrgent, "", "urgent", 0, urgent.work());
  ASSERT_TRUE(corvane::test::waitUntil([&] { return urgent.entered(); }));
  requestSpeak(kReaction, "", "reaction", 0, [](const auto&) {});
  EXPECT_FALSE(urgent.turn()->isCancelled());
  urgent.release();
}

TEST_F(Turns, TwoPlayerLinesRunSideBySideAndHoldTheQueue) {
  startQueue();
  Gate first, second;
  requestSpeak(kPlayer, "", "", 0, first.work());
  requestSpeak(kPlayer, "", "", 0, second.work());
  // Both works are inside their gates at once, which could not happen if player lines ran one
  // after the other.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return first.entered() && second.entered(); }));
  EXPECT_FALSE(first.turn()->isCancelled());
  EXPECT_FALSE(second.turn()->isCancelled());
  EXPECT_EQ(playerTurnsRunning(), 2);
  EXPECT_EQ(portOf<link::DialoguePort>()->playerTurns(), 2);
  Journal queued;
  requestSpeak(kDirected, "", "waits for the player", 0, queued.work("directed"));
  // One second gives the queue a chance to look again and is well within the 15 s or more that a
  // directed request lives, so an empty journal means held, not expired.
  testClock().advance(1s);
  EXPECT_TRUE(queued.names().empty());
  first.release();
  second.release();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return queued.names().size() == 1; }));
  // No wait is needed for this count: the directed turn could start only once both player turns
  // had ended.
  EXPECT_EQ(playerTurnsRunning(), 0);
}

TEST_F(Turns, AFailingWorkIsLoggedAndTheQueueGoesOn) {
  SessionCapture log;
  Journal journal;
  // Both requests are queued before the queue starts, so the directed one surely runs and throws
  // first. The later journal entry then shows that the queue task survived the exception.
  requestSpeak(kDirected, "", "fails", 0, [](const auto&) { throw std::runtime_error("the model said no"); });
  requestSpeak(kUrgent, "", "runs", 0, journal.work("after"));
  startQueue();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return journal.names().size() == 1; }));
  auto lines = log.of("log");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "speech turn: the model said no"), lines.end());
  EXPECT_EQ(turnsStatus()["preparing"], "");
}

TEST_F(Turns, PurgeEmptiesTheQueueAndCancelsTheRunningTurn) {
  Gate running;
  requestSpeak(kDirected, "", "running", 0, running.work());
  startQueue();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return running.entered(); }));
  // A reaction is less urgent than the running directed turn and would not cancel it, so the
  // cancellation checked below comes from purgeTurns() alone.
  requestSpeak(kReaction, "", "waiting", 0, [](const auto&) {});
  purgeTurns();
  EXPECT_TRUE(turnsStatus()["waiting"].is_null());
  EXPECT_TRUE(running.turn()->isCancelled());
  running.release();
}

TEST_F(Turns, NoQueuedTurnStartsWhileTwoLinesWaitForPlayback) {
  speech::install(program);
  updateConfig([](Config& c) { c.TTSEngine = "off"; });
  auto line = [] {
    auto u = std::make_shared<speech::utterance>();
    u->text = "A line of the narrator.";
    u->narrator = true;
    return u;
  };
  speech::enqueue(line());
  speech::enqueue(line());
  Journal journal;
  // The "gm" key keeps this request from expiring while the clock moves, so an empty journal after
  // eight steps of 250 ms, 2 s in all, means that the two waiting lines hold it back.
  requestSpeak(kDirected, "gm", "a scene", 0, journal.work("scene"));
  startQueue();
  for (int i = 0; i < 8; ++i) testClock().advance(250ms);
  EXPECT_TRUE(journal.names().empty());
  // The player takes the first line: one waits, and the turn starts at the queue's next look.
  program.startTask("runSpeech", speech::runSpeech);
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    // The queue waits by the test clock, so every poll has to move the clock on or the turn would
    // never start.
    testClock().advance(250ms);
    return journal.names().size() == 1;
  }));
  EXPECT_EQ(speech::speechWaiting(), 1u);
}

}  // namespace
}  // namespace corvane::dialogue::test
