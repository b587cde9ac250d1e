// The audio service: the memory system that tests hear through, and the system's own devices, which on a
// machine without sound say so in the words the program logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_memory.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// The clock is a variable that moves only when the test sets it, so each expectation is about an
// exact moment and no real time passes. At 1000 frames a second a block of 40 frames lasts 40 ms.
TEST(MemoryAudio, BlocksPlayInTurnAtTheirRateAndPauseStopsTime) {
  std::chrono::nanoseconds now{0};
  MemoryAudio audio([&] { return now; });
  auto opened = audio.openOutput(1000);
  ASSERT_TRUE(opened);
  auto& out = **opened;
  EXPECT_EQ(out.blockFrames(), 40u);
  for (int slot = 0; slot < 2; ++slot) {
    auto block = out.block(slot);
    std::fill(block.begin(), block.end(), static_cast<std::int16_t>(slot + 1));
    ASSERT_TRUE(out.submit(slot, 40));
  }
  // Blocks play one after the other in the order of submission: slot 0 covers 0 to 40 ms and slot
  // 1 begins only at 40 ms.
  EXPECT_FALSE(out.done(0));
  EXPECT_TRUE(out.done(2));  // never submitted
  now = 40ms;
  EXPECT_TRUE(out.done(0));
  EXPECT_FALSE(out.done(1));
  out.pause();
  // Slot 1 has played nothing when the pause comes at 40 ms, so its full 40 ms are still due. The
  // restart at 500 ms puts its end at 540 ms, which the checks at 539 and 540 ms pin to the
  // millisecond.
  now = 500ms;
  EXPECT_FALSE(out.done(1));
  out.restart();
  now = 539ms;
  EXPECT_FALSE(out.done(1));
  now = 540ms;
  EXPECT_TRUE(out.done(1));
  auto played = audio.playbacks();
  ASSERT_EQ(played.size(), 1u);
  // Two blocks of 40 frames come back as 160 values, so a frame holds two of them. The first and
  // last values show that slot 0 was recorded before slot 1.
  EXPECT_EQ(played[0].frames.size(), 160u);
  EXPECT_EQ(played[0].frames.front(), 1);
  EXPECT_EQ(played[0].frames.back(), 2);
  EXPECT_EQ(played[0].pauses, 1);
}

TEST(MemoryAudio, ResetEndsEveryBlockAndMissingDevicesFailAsTheSystemsDo) {
  std::chrono::nanoseconds now{0};
  MemoryAudio audio([&] { return now; });
  auto out = audio.openOutput(8000);
  ASSERT_TRUE(out);
  // 320 frames at 8000 a second would take 40 ms, but the clock stays at zero here. Only the reset
  // can therefore make the block count as done.
  ASSERT_TRUE((*out)->submit(0, 320));
  (*out)->reset();
  EXPECT_TRUE((*out)->done(0));
  // The switches act on later opens: the output opened above was made while the device was still
  // there.
  audio.setOutputMissing(true);
  audio.setInputMissing(true);
  EXPECT_EQ(audio.openOutput(8000).error().message, kNoMemoryOutput);
  EXPECT_EQ(audio.openInput().error().message, kNoMicrophone);
}

TEST(MemoryAudio, TheMicrophoneHandsOverWholeBuffersThenTheRest) {
  std::chrono::nanoseconds now{0};
  MemoryAudio audio([&] { return now; });
  std::vector<std::int16_t> voice(20000);
  // Every sample holds its own index (19999 still fits in 16 bits), so a value read back tells its
  // position in the recording.
  for (std::size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<std::int16_t>(i);
  audio.setMicrophone(voice);
  auto in = audio.openInput();
  ASSERT_TRUE(in);
  now = 600ms;  // 9600 samples: two whole buffers
  // With true, collect hands over whole buffers only. Of the 9600 samples heard, two buffers of
  // 4000 come out and 1600 stay behind for a later call.
  auto first = (*in)->collect(true);
  ASSERT_EQ(first.size(), 8000u);
  EXPECT_EQ(first.back(), 7999);
  now = 700ms;
  (*in)->reset();
  now = 2s;  // nothing more after the reset
  // With false, the part-filled buffer comes too. The reset at 700 ms froze the recording at 11200
  // samples; less the 8000 already taken, 3200 are left, starting at index 8000. Without the
  // freeze, 2 s would have let the whole clip through.
  auto rest = (*in)->collect(false);
  ASSERT_EQ(rest.size(), 3200u);
  EXPECT_EQ(rest.front(), 8000);
}

// Passes on machines with and without sound: an open either works or must fail with the right
// words, so neither branch counts as a skipped test.
TEST(SystemAudio, OpensTheDefaultDevicesOrSaysThereAreNone) {
  auto audio = systemAudio();
  ASSERT_TRUE(audio);
  EXPECT_FALSE(audio->name().empty());
  // Without a device the error names the system that has none, never another system's call.
  const bool alsa = audio->name().starts_with("ALSA");
  if (auto out = audio->openOutput(24000)) {
    // 960 frames at 24000 a second are 40 ms, the same block length as the memory system uses.
    EXPECT_EQ((*out)->blockFrames(), 960u);
  } else {
    EXPECT_TRUE(
        out.error().message.starts_with(alsa ? "ALSA: no output device (" : "no output device: built without ALSA"))
        << out.error().message;
  }
  if (auto in = audio->openInput(); !in) {
    EXPECT_TRUE(in.error().message.starts_with(alsa ? "ALSA: no microphone (" : "no microphone: built without ALSA"))
        << in.error().message;
  }
  // A rate of zero has to be refused whether or not there is a device.
  EXPECT_FALSE(audio->openOutput(0));
}

// Builds a 16-bit PCM WAV in memory with the plain 44-byte header. Rate and channels are free, so
// a test can also make a well-formed file of a kind the microphone refuses.
std::string wavOf(int rate, int channels, const std::vector<std::int16_t>& samples) {
  // Writes the low bytes of v, lowest first, as RIFF wants its numbers whatever the machine's own
  // byte order.
  auto put = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 36 bytes of header plus the samples. For 6000
  // samples that is 12036, with 12000 in the data chunk's size.
  put(out, static_cast<std::uint32_t>(36 + 2 * samples.size()), 4);
  out += "WAVEfmt ";
  put(out, 16, 4);
  put(out, 1, 2);
  put(out, static_cast<std::uint32_t>(channels), 2);
  put(out, static_cast<std::uint32_t>(rate), 4);
  put(out, static_cast<std::uint32_t>(rate * channels * 2), 4);
  put(out, static_cast<std::uint32_t>(channels * 2), 2);
  put(out, 16, 2);
  out += "data";
  put(out, static_cast<std::uint32_t>(2 * samples.size()), 4);
  for (std::int16_t v : samples) put(out, static_cast<std::uint16_t>(v), 2);
  return out;
}

// The simulated desktop's microphone: a clip in the runtime folder is what every recording hears from its
// start, in real time, then silence; a clip in another form is refused in words that name it.
TEST(SystemAudio, TheDesktopMicrophoneHearsTheRuntimeFoldersClip) {
  test::TempFolder runtime("mic");
  const char* before = std::getenv("CORVANE_RUNTIME_DIR");
  // Copied at once because setenv may invalidate the pointer that getenv gave. Afterwards before
  // serves only to tell whether the variable was set at all.
  const std::string kept = before ? before : "";
  ::setenv("CORVANE_RUNTIME_DIR", runtime.path().c_str(), 1);
  std::vector<std::int16_t> clip(6000);
  // Values run from 1 to 3000 and are never 0, so the clip can't be confused with the silence
  // after it. 6000 samples are one and a half buffers, which puts the change to silence inside a
  // buffer.
  for (std::size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<std::int16_t>(i % 3000 + 1);
  test::writeFile(runtime / "microphone.wav", wavOf(kInputRate, 1, clip));
  auto audio = systemAudio();
  auto in = audio->openInput();
  ASSERT_TRUE(in) << in.error().message;
  std::vector<std::int16_t> heard;
  ASSERT_TRUE(test::waitUntil([&] {
    auto more = (*in)->collect(true);
    heard.insert(heard.end(), more.begin(), more.end());
    return heard.size() >= 3 * kInputBufferSamples;  // 750 ms: the clip and some silence after it
  }));
  // Guards the comparisons below, which read clip.size() samples from heard and need some silence
  // after them: at least 12000 were gathered and 10000 are needed.
  ASSERT_GE(heard.size(), clip.size() + kInputBufferSamples);
  EXPECT_TRUE(std::equal(clip.begin(), clip.end(), heard.begin()));
  EXPECT_TRUE(std::all_of(heard.begin() + static_cast<std::ptrdiff_t>(clip.size()), heard.end(),
                          [](std::int16_t v) { return v == 0; }));

  // The same audio object is asked again after the file is replaced, so the clip must be judged at
  // each open and not once when the service is made.
  test::writeFile(runtime / "microphone.wav", wavOf(22050, 1, clip));
  auto refused = audio->openInput();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("microphone.wav isn't 16 kHz mono 16-bit PCM"), std::string::npos)
      << refused.error().message;
  test::writeFile(runtime / "microphone.wav", "not a wav at all");
  refused = audio->openInput();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("microphone.wav isn't a WAV"), std::string::npos) << refused.error().message;
  // Puts the variable back for later tests in this process. An empty kept could mean unset or set
  // to nothing, so before decides between the two.
  if (before) ::setenv("CORVANE_RUNTIME_DIR", kept.c_str(), 1);
  else ::unsetenv("CORVANE_RUNTIME_DIR");
}

}  // namespace
}  // namespace corvane::platform
