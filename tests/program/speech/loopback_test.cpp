// The capture ring's clip arithmetic: spans measured back from the newest packet, none beyond the ring
// or the capture's start, silence that keeps the timing, and a capture that cannot start without the
// game's process id.
#include "program/speech/loopback.h"

#include <gtest/gtest.h>

#include "program/base/program.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

TEST(CaptureRing, ClipsAreMeasuredBackFromTheNewestPacket) {
  CaptureRing ring;
  resetRing(ring, 48000);
  const SystemTime t0 = SystemTime(std::chrono::seconds(1'800'000'000));
  std::vector<float> second(48000);
  for (int s = 0; s < 45; ++s) {
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<float>(s) / 100.0f;
    writeRing(ring, second, t0 + std::chrono::seconds(s + 1));
  }
  const SystemTime last = t0 + 45s;
  struct Case {
    Duration fromBack, toBack;
    std::optional<std::size_t> samples;
  } cases[] = {
      {2s, 500ms, 72000}, {1500ms, 0s, 72000},          {1500ms, -1s, 72000},  // a span that ends after the newest packet stops at it
      {40s, 39s, 48000},  {40001ms, 39s, std::nullopt}, {1s, 1s, std::nullopt}, {1s, 2s, std::nullopt},
  };
  for (const auto& c : cases) {
    auto clip = clipRing(ring, last - c.fromBack, last - c.toBack);
    ASSERT_EQ(clip.has_value(), c.samples.has_value()) << c.fromBack.count();
    if (clip) {
      EXPECT_EQ(clip->Rate, 48000);
      EXPECT_EQ(clip->Data.size(), *c.samples);
    }
  }
  // The newest second was written with 0.44: the last samples of a clip ending now hold it.
  auto clip = clipRing(ring, last - 2s, last);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->Data.front(), static_cast<std::int16_t>(0.43f * 32767));
  EXPECT_EQ(clip->Data.back(), static_cast<std::int16_t>(0.44f * 32767));
}

TEST(CaptureRing, NothingBeforeTheCaptureStartedAndSilenceKeepsTime) {
  CaptureRing ring;
  const SystemTime t0 = SystemTime(std::chrono::seconds(1'800'000'000));
  EXPECT_FALSE(clipRing(ring, t0 - 1s, t0));  // stopped
  resetRing(ring, 48000);
  EXPECT_FALSE(clipRing(ring, t0 - 1s, t0));  // nothing written
  writeRing(ring, std::vector<float>(48000, 0.0f), t0);
  EXPECT_FALSE(clipRing(ring, t0 - 1500ms, t0));  // before the start
  auto silent = clipRing(ring, t0 - 1s, t0);
  ASSERT_TRUE(silent);
  EXPECT_EQ(silent->Data, std::vector<std::int16_t>(48000, 0));
}

TEST(Loopback, WithoutTheGamesProcessIdTheStartFailsAtOnce) {
  Program program;
  auto started = loopbackStart();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "the game's process id isn't known yet (start the game with Corvane installed)");
  EXPECT_FALSE(loopbackRunning());
  EXPECT_FALSE(loopbackClip(clock().now() - 1s, clock().now()));
}

}  // namespace
}  // namespace corvane::speech
