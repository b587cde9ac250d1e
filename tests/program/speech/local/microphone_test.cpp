// Push-to-talk recording: one recording at a time, at most 30 s, and the error without a microphone.
#include "tests/program/speech/speech_fixture.h"

#include "program/speech/local/microphone.h"

namespace corvane::speech::test {
namespace {

TEST(Microphone, RecordsAtMostThirtySecondsAndOneRecordingAtATime) {
  Game game;
  std::vector<std::int16_t> voice(16000 * 45);
  for (std::size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<std::int16_t>(i % 1000);
  game.audio->setMicrophone(voice);
  EXPECT_FALSE(micStop());  // nothing recording
  ASSERT_TRUE(micStart());
  game.run(10s, 100ms);
  ASSERT_TRUE(micStart());  // pressed again: the first recording goes on
  EXPECT_EQ(game.audio->inputsOpened(), 1);
  game.run(30s, 100ms);  // held for 40 s
  std::optional<PCM> heard;
  auto stopper = game.beside([&] { heard = micStop(); });
  game.run(200ms, 10ms);
  stopper.reset();
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->Rate, 16000);
  // The clock moves in steps of 100 ms here: the recording ends within a step of 30 s.
  EXPECT_GE(static_cast<double>(heard->Data.size()) / 16000, 30.0);
  EXPECT_LE(static_cast<double>(heard->Data.size()) / 16000, 30.2);
  EXPECT_EQ(std::vector<std::int16_t>(heard->Data.begin(), heard->Data.begin() + 2000),
            std::vector<std::int16_t>(voice.begin(), voice.begin() + 2000));
  // A new press records again.
  ASSERT_TRUE(micStart());
  EXPECT_EQ(game.audio->inputsOpened(), 2);
  game.run(1s, 100ms);
  auto again = game.beside([&] { heard = micStop(); });
  game.run(200ms, 10ms);
  again.reset();
  ASSERT_TRUE(heard);
  EXPECT_NEAR(static_cast<double>(heard->Data.size()) / 16000, 1.0, 0.25);
}

TEST(Microphone, WithoutOneTheUserIsTold) {
  Game game;
  game.audio->setInputMissing(true);
  auto started = micStart();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "no microphone (waveInOpen failed)");
  EXPECT_FALSE(micStop());
}

}  // namespace
}  // namespace corvane::speech::test
