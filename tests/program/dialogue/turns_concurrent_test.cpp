// The turn queue under many callers at once: requests of every priority, purges, status reads and
// player turns from several tasks while the queue task runs turns.
#include "tests/program/dialogue/dialogue_fixture.h"

#include <atomic>
#include <thread>

#include "program/dialogue/turns.h"

namespace corvane::dialogue::test {
namespace {

class TurnsConcurrent : public DialogueTest {};

TEST_F(TurnsConcurrent, ManyCallersNeverRunAWorkTwiceAndTheQueueDrains) {
  updateConfig([](Config& c) { c.MaxRecentSpeech = 0; });
  program.startTask("runTurns", runTurns);
  constexpr int kThreads = 6, kEach = 300, kPlayersEach = 10;
  std::atomic<int> requested{0}, ran{0}, players{0}, playersRan{0}, twice{0};
  std::atomic<bool> stop{false};
  std::jthread ticker([&] {
    while (!stop) {
      testClock().advance(20ms);
      std::this_thread::sleep_for(200us);
    }
  });
  std::jthread reader([&] {
    while (!stop) {
      Json status = turnsStatus();
      if (!status.contains("waiting") || !status["preparing"].is_string()) twice += 1000;
      std::this_thread::yield();
    }
  });
  {
    std::vector<std::jthread> callers;
    for (int t = 0; t < kThreads; ++t) {
      callers.emplace_back([&, t] {
        SeededRandom chance(static_cast<std::uint64_t>(t) + 1);
        int playerLines = 0;
        for (int i = 0; i < kEach; ++i) {
          // Player lines are few, as they are in play: each takes a task of the bounded lane, and all of
          // them together stay within its room even when no worker gets the processor meanwhile.
          bool player = chance.next() % 20 == 0 && playerLines < kPlayersEach;
          if (player) ++playerLines;
          int prio = player ? kPlayer : 1 + static_cast<int>(chance.next() % 4);
          std::string key = chance.next() % 3 == 0 ? "shared" : "";
          auto once = std::make_shared<std::atomic<int>>(0);
          auto work = [&, once, prio](const std::shared_ptr<SpeechTurn>& turn) {
            if (once->fetch_add(1) > 0) ++twice;
            if (turn->Merged < 1) twice += 1000;
            (prio == kPlayer ? playersRan : ran) += 1;
          };
          if (prio == kPlayer) ++players;
          ++requested;
          requestSpeak(prio, key, fmt::format("request {} of {}", i, t), static_cast<int>(chance.next() % 5), work);
          if (chance.next() % 97 == 0) purgeTurns();
        }
      });
    }
  }
  const bool drained = corvane::test::waitUntil(
      [&] {
        return playersRan.load() == players.load() && playerTurnsRunning() == 0 && turnsStatus()["waiting"].is_null() &&
               turnsStatus()["preparing"] == "";
      },
      std::chrono::seconds(60));
  // Stopped before any check, so a queue that never drains fails the test instead of hanging it.
  stop = true;
  ASSERT_TRUE(drained) << "players " << players << " ran " << playersRan << ", running " << playerTurnsRunning()
                       << ", status " << turnsStatus().dump();
  EXPECT_EQ(twice.load(), 0);
  EXPECT_LE(ran.load() + playersRan.load(), requested.load());
  EXPECT_GT(ran.load(), 0);
}

}  // namespace
}  // namespace corvane::dialogue::test
