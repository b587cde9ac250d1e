// The utterance queue under many callers at once: lines queued from several tasks while others drop
// the waiting ones and read whether speech is busy; every line ends, and the counts come back to zero.
#include "tests/program/speech/speech_fixture.h"

#include <atomic>
#include <mutex>

#include "program/npcs/npcstore.h"
#include "program/speech/utterances.h"

namespace corvane::speech::test {
namespace {

TEST(UtterancesStress, EveryLineEndsAndNothingIsLeftPending) {
  Game game([](Config& c) {
    c.GameVoiceFx = false;
    c.Subtitles = false;
  });
  std::atomic<int> syntheses{0};
  speechPoints().synthesizeNPC.replace([&](const std::string&, const std::string&, const std::string&, const npcs::NPC&) {
    ++syntheses;
    return Result<PCM>(toneClip(0.05, 8000));
  });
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
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    std::lock_guard lock(mutex);
    for (const auto& l : lines)
      if (!l->done->fired()) return false;
    return !speechBusy();
  }, std::chrono::seconds(60)));
  stop = true;
  EXPECT_EQ(lines.size(), 600u);
  EXPECT_LE(syntheses.load(), 600);
}

}  // namespace
}  // namespace corvane::speech::test
