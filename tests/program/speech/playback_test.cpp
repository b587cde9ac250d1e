// Wave playback in 40 ms blocks with gliding gains and pausing with the game.
#include "tests/program/speech/speech_fixture.h"

#include <atomic>

#include "program/speech/playback.h"

namespace corvane::speech::test {
namespace {

// Plays on a task of its own while the game runs; true when it ended within limit.
bool playWhileRunning(Game& game, const std::function<void()>& play, Duration limit) {
  auto task = game.beside(play);
  return game.runUntil([&] { return task->done(); }, limit, 10ms);
}

TEST(Playback, BlocksAreFortyMillisecondsAtTheClipsRate) {
  Game game;
  struct Case {
    int rate;
    double seconds;
    std::vector<std::size_t> blocks;
  };
  const Case cases[] = {
      {24000, 0.1, {960, 960, 480}},
      {16000, 0.1, {640, 640, 320}},
      {22050, 0.01, {220}},  // shorter than one block: one block, the other three idle
  };
  for (const auto& c : cases) {
    PCM clip = toneClip(c.seconds, c.rate);
    ASSERT_TRUE(playWhileRunning(
        game,
        [&] {
          ASSERT_TRUE(playWave(
              clip,
              [] {
                return Gains{1, 1, 0};
              },
              PauseWithGame::Yes));
        },
        5s));
    auto played = game.audio->playbacks().back();
    EXPECT_EQ(played.rate, c.rate);
    EXPECT_EQ(played.blocks, c.blocks) << c.rate;
    EXPECT_TRUE(played.closed);
  }
}

TEST(Playback, AJumpInGainBecomesARampAcrossOneBlock) {
  Game game;
  PCM steady;
  steady.Rate = 8000;
  steady.Data.assign(640, 10000);  // two blocks of 320
  int block = 0;
  ASSERT_TRUE(playWhileRunning(
      game,
      [&] {
        ASSERT_TRUE(playWave(
            steady,
            [&] {
              return block++ == 0 ? Gains{0, 0, 0} : Gains{1, 0.5, 0};
            },
            PauseWithGame::No));
      },
      5s));
  auto frames = game.audio->playbacks().back().frames;
  ASSERT_EQ(frames.size(), 1280u);
  for (std::size_t k = 0; k < 320; ++k) EXPECT_EQ(frames[2 * k], 0) << k;
  for (std::size_t k = 0; k < 320; ++k) {
    double t = static_cast<double>(k) / 320;
    EXPECT_EQ(frames[640 + 2 * k], static_cast<std::int16_t>(std::trunc(10000 * t))) << k;
    EXPECT_EQ(frames[640 + 2 * k + 1], static_cast<std::int16_t>(std::trunc(10000 * 0.5 * t))) << k;
  }
}

TEST(Playback, AMuffledVoiceIsLowPassed) {
  spatialMixer mixer;
  std::vector<std::int16_t> in(4, 10000), out(8);
  mixer.mix(in, {1, 1, 1}, out);
  // With muffle 1 each step goes a tenth of the way, truncated toward zero.
  double y = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    y += (10000 - y) * (1 - 0.9);
    EXPECT_EQ(out[2 * k], static_cast<std::int16_t>(std::trunc(y))) << k;
  }
  EXPECT_EQ(out[0], 999);
  spatialMixer clear;
  clear.mix(in, {2, 2, 0}, out);
  EXPECT_EQ(out[0], 20000);
  std::vector<std::int16_t> loud(2, 30000), clipped(4);
  spatialMixer hot;
  hot.mix(loud, {2, -2, 0}, clipped);
  EXPECT_EQ(clipped[0], 32767);
  EXPECT_EQ(clipped[1], -32768);
}

TEST(Playback, APausedGameHoldsTheLineAndItGoesOnWhereItStopped) {
  Game game;
  PCM clip = toneClip(4.0, 24000);
  std::atomic<bool> over{false};
  auto task = game.beside([&] {
    ASSERT_TRUE(playWave(
        clip,
        [] {
          return Gains{1, 1, 0};
        },
        PauseWithGame::Yes));
    over = true;
  });
  game.run(1s, 10ms);
  game.frozen = true;  // the game's timer stops: "paused" 1.5 s later
  // Longer than the clip and its 5 s of grace: only a deadline moved by the pause lets the line finish.
  game.run(10s, 50ms);
  EXPECT_FALSE(over.load());
  auto during = game.audio->playbacks().back();
  EXPECT_EQ(during.pauses, 1);
  game.frozen = false;
  Duration resumed = game.elapsed();
  ASSERT_TRUE(game.runUntil([&] { return over.load(); }, 10s, 10ms));
  auto played = game.audio->playbacks().back();
  EXPECT_FALSE(played.reset);
  EXPECT_EQ(played.frames.size(), 2 * clip.Data.size());
  // 2.5 s had played when the pause was noticed (less the blocks queued ahead); the rest follows.
  double rest = std::chrono::duration<double>(game.elapsed() - resumed).count();
  EXPECT_GT(rest, 1.2);
  EXPECT_LT(rest, 1.8);
}

TEST(Playback, AGameGoneForAMinuteCutsTheLineOff) {
  Game game;
  PCM clip = toneClip(3.0, 16000);
  std::atomic<bool> over{false};
  auto task = game.beside([&] {
    ASSERT_TRUE(playWave(
        clip,
        [] {
          return Gains{1, 1, 0};
        },
        PauseWithGame::Yes));
    over = true;
  });
  game.run(500ms, 10ms);
  game.sendSnapshots = false;  // not running 5 s later
  game.run(60s, 100ms);
  EXPECT_FALSE(over.load());
  EXPECT_TRUE(game.runUntil([&] { return over.load(); }, 8s, 100ms));
  EXPECT_TRUE(game.audio->playbacks().back().reset);
}

TEST(Playback, WithoutADeviceALineIsTimedAndTheFailureLogged) {
  Game game;
  SessionCapture log;  // after the game: the session log belongs to the game's program
  game.audio->setOutputMissing(true);
  PCM clip = toneClip(1.5, 24000);
  Duration start = game.elapsed();
  ASSERT_TRUE(playWhileRunning(
      game, [&] { playPositional(clip, "", 1.0); }, 5s));
  EXPECT_NEAR(std::chrono::duration<double>(game.elapsed() - start).count(), 1.5, 0.05);
  EXPECT_TRUE(log.has("log", "audio: memory audio: no output device"));
  // The dashboard's test only logs.
  ASSERT_TRUE(playWhileRunning(
      game, [&] { playTest(clip, 1.0); }, 1s));
  EXPECT_TRUE(game.audio->playbacks().empty());
}

// A missing device is told once, by the start-up probe, not with every line; once a sound has played, a
// device lost again is told again.
TEST(Playback, AMissingDeviceIsToldOnceNotWithEveryLine) {
  Game game;
  SessionCapture log;
  game.audio->setOutputMissing(true);
  logAudioOutput();
  PCM clip = toneClip(0.2, 24000);
  auto play = [&] { playPositional(clip, "", 1.0); };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(playWhileRunning(game, play, 5s));
  EXPECT_EQ(log.count("log", "audio: "), 1);
  EXPECT_EQ(log.count("log", "audio: no output device (memory audio: no output device)"), 1);
  game.audio->setOutputMissing(false);
  ASSERT_TRUE(playWhileRunning(game, play, 5s));
  game.audio->setOutputMissing(true);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(playWhileRunning(game, play, 5s));
  EXPECT_EQ(log.count("log", "audio: memory audio: no output device"), 1);
  EXPECT_EQ(log.count("log", "audio: "), 2);
}

TEST(Playback, TheDashboardsTestPlaysWhileTheGameIsAway) {
  Game game;
  game.sendSnapshots = false;
  game.run(6s, 100ms);  // not running
  PCM clip = toneClip(0.5, 24000, 4000);
  ASSERT_TRUE(playWhileRunning(
      game, [&] { playTest(clip, 0.5); }, 3s));
  auto played = game.audio->playbacks().back();
  EXPECT_EQ(played.pauses, 0);
  int peak = 0;
  for (auto s : played.frames) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_NEAR(peak, 2000, 5);
}

}  // namespace
}  // namespace corvane::speech::test
