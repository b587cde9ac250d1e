// The utterance queue under many callers at once: lines queued from several tasks while others drop
// the waiting ones and read whether speech is busy; every line ends, and the counts come back to zero.
#include "tests/program/speech/speech_fixture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"
#include "program/speech/utterances.h"

namespace corvane::speech::test {
namespace {

TEST(UtterancesStress, EveryLineEndsAndNothingIsLeftPending) {
  Game game([](Config& c) {
    c.GameVoiceFx = false;
    c.Subtitles = false;
  });
  game.speakThroughServer({toneAnswer(0.05, 8000)});
  // The ticker runs the clock without snapshots: the hold lets the syntheses pass the AI gate all the same.
  DashboardHold hold;
  std::string id = entity(1);
  game.add({.id = id, .y = 2});
  game.snapshot();
  npcs::NPC npc = npcs::npcSnapshot(id);
  game.startTasks(false);

  std::atomic<bool> stop{false};
  std::jthread ticker([&] {
    while (!stop) {
      testClock().advance(50ms);
      std::this_thread::sleep_for(300us);
    }
  });
  std::mutex mutex;
  std::vector<UtterancePtr> lines;
  {
    std::vector<std::jthread> tasks;
    for (int t = 0; t < 4; ++t) {
      tasks.emplace_back([&, t] {
        for (int i = 0; i < 150; ++i) {
          auto line = sayTone(id, "Ana", fmt::format("line {} of {}", i, t), "neutral", npc);
          std::lock_guard lock(mutex);
          lines.push_back(line);
        }
      });
    }
    tasks.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        interruptSpeech();
        std::this_thread::sleep_for(1ms);
      }
    });
    tasks.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) (void)speechBusy();
    });
  }
  interruptSpeech();
  ASSERT_TRUE(corvane::test::waitUntil(
      [&] {
        std::lock_guard lock(mutex);
        for (const auto& l : lines)
          if (!l->done->fired()) return false;
        return !speechBusy();
      },
      std::chrono::seconds(60)));
  stop = true;
  EXPECT_EQ(lines.size(), 600u);
  // No line is synthesised twice, nor one that was never said.
  auto asked = game.synthesised();
  std::printf("%zu of 600 lines synthesised\n", asked.size());
  EXPECT_LE(asked.size(), 600u);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(std::adjacent_find(asked.begin(), asked.end()), asked.end());
  for (const auto& text : asked) EXPECT_TRUE(text.starts_with("line ")) << text;
}

}  // namespace
}  // namespace corvane::speech::test
