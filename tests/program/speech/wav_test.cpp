// The WAV reader and writer, on hand-made files and on files sox writes and reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "program/speech/wav.h"
#include "tests/support/temp_folder.h"

namespace corvane::speech::test {
namespace {

using namespace std::string_literals;

// Builds WAV files byte by byte, so parseWAV can be given sizes and chunk orders that a regular
// writer wouldn't produce, then reads back what makeWAV writes and lets sox check both directions.
// put16 and put32 append little-endian numbers, fmtChunk and dataChunk wrap them into chunks, and
// riff sets the file header in front. riff only counts the bytes it gets, so chunks may be left
// out, swapped or malformed at will.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}
void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

// The 16 is the length of the fields that follow it. Byte rate and frame size are derived to agree
// with the rest: 44100 Hz, 2 channels and 16 bits give 176400 bytes a second and 4 bytes a frame.
std::string fmtChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  std::string c = "fmt ";
  put32(c, 16);
  put16(c, tag);
  put16(c, channels);
  put32(c, rate);
  put32(c, rate * channels * bits / 8);
  put16(c, static_cast<std::uint16_t>(channels * bits / 8));
  put16(c, bits);
  return c;
}

// Passing size makes the header claim a length that differs from the samples actually appended;
// without it the claim is true, 6 bytes for three samples.
std::string dataChunk(const std::vector<std::int16_t>& samples, std::optional<std::uint32_t> size = std::nullopt) {
  std::string c = "data";
  put32(c, size.value_or(static_cast<std::uint32_t>(samples.size() * 2)));
  for (auto s : samples) put16(c, static_cast<std::uint16_t>(s));
  return c;
}

std::string riff(const std::string& chunks) {
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes but includes the 4 of "WAVE".
  put32(out, static_cast<std::uint32_t>(4 + chunks.size()));
  return out + "WAVE" + chunks;
}

struct ErrorCase {
  std::string name;
  std::string bytes;
  std::string error;
};

TEST(Wav, ReadingFailsWithTheRightSentence) {
  // Literals with zero bytes need the s suffix, since a plain one would end at the first zero.
  // "data before fmt" reports 0-bit, 0 ch because no format is known yet when the data turns up.
  // "huge chunk" claims 0x7FFFFFFF bytes, far past the end, so the data chunk behind it isn't
  // found.
  const ErrorCase cases[] = {
      {"short", "RIFF", "not a WAV file"},
      {"not RIFF", "RIFX"s + std::string(20, '\0'), "not a WAV file"},
      {"fmt cut short", riff("fmt \x10\0\0\0\x01\0"s), "bad WAV header"},
      {"float", riff(fmtChunk(3, 1, 16000, 32) + dataChunk({1, 2})), "WAV format 3 isn't PCM"},
      {"8-bit", riff(fmtChunk(1, 1, 8000, 8) + dataChunk({1, 2})), "WAV must be 16-bit PCM (got 8-bit, 1 ch)"},
      {"24-bit stereo", riff(fmtChunk(1, 2, 48000, 24) + dataChunk({1, 2, 3})),
       "WAV must be 16-bit PCM (got 24-bit, 2 ch)"},
      {"data before fmt", riff(dataChunk({1, 2}) + fmtChunk(1, 1, 16000, 16)),
       "WAV must be 16-bit PCM (got 0-bit, 0 ch)"},
      {"no data", riff(fmtChunk(1, 1, 16000, 16)), "WAV has no audio data"},
      {"huge chunk", riff(fmtChunk(1, 1, 16000, 16) + "LIST\xff\xff\xff\x7f"s + dataChunk({1})),
       "WAV has no audio data"},
  };
  for (const auto& c : cases) {
    auto pcm = parseWAV(c.bytes);
    // Has to be an ASSERT: error() may only be read when parsing has failed.
    ASSERT_FALSE(pcm) << c.name;
    EXPECT_EQ(pcm.error().message, c.error) << c.name;
  }
}

TEST(Wav, StereoIsFoldedIntoTheTruncatedMean) {
  auto pcm = parseWAV(riff(fmtChunk(1, 2, 44100, 16) + dataChunk({-3, 2, 100, 51, -32768, -32767})));
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->Rate, 44100);
  // The mean is cut toward zero: (-3 + 2) / 2 gives 0, not -1, and 151 / 2 gives 75. The last pair
  // adds up to -65535, which doesn't fit 16 bits, so the sum needs a wider type.
  EXPECT_EQ(pcm->Data, (std::vector<std::int16_t>{0, 75, -32767}));
  EXPECT_TRUE(pcm->Words.empty());
}

TEST(Wav, StreamedAndPaddedFilesAreReadToTheirEnd) {
  std::vector<std::int16_t> samples = {10, -20, 30};
  // A size of zero, the largest possible one and one beyond the end of the file all mean "read
  // what is there". Here that is 7 bytes, so three samples and a leftover byte that must be
  // dropped.
  for (std::uint32_t size : {0u, 0xFFFFFFFFu, 4000u}) {
    auto pcm = parseWAV(riff(fmtChunk(1, 1, 22050, 16) + dataChunk(samples, size)) + "\x07");  // odd trailing byte
    ASSERT_TRUE(pcm) << size;
    EXPECT_EQ(pcm->Data, samples) << size;
  }
  // An odd-sized chunk and its pad byte before the data; the extensible format reads as PCM.
  auto pcm = parseWAV(riff(fmtChunk(0xFFFE, 1, 16000, 16) + "junk\x03\0\0\0abc\0"s + dataChunk(samples)));
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->Rate, 16000);
  EXPECT_EQ(pcm->Data, samples);
}

TEST(Wav, WritingAndReadingGiveTheSameSamples) {
  PCM empty;
  empty.Rate = 24000;
  std::string header = makeWAV(empty);
  // 12 bytes of file header, 24 of format chunk and 8 of data chunk header. The size field at
  // offset 4 then holds 44 - 8 = 36.
  ASSERT_EQ(header.size(), 44u);
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  EXPECT_EQ(static_cast<unsigned char>(header[4]), 36);
  EXPECT_EQ(header.substr(36, 4), "data");
  EXPECT_EQ(header.substr(40, 4), std::string(4, '\0'));
  PCM pcm;
  pcm.Rate = 22050;
  // Climbs from -32768 in steps of 67 to 32758 at i = 978, then the cast wraps to negative values,
  // so both signs and nearly the full range are covered.
  for (int i = 0; i < 1000; ++i) pcm.Data.push_back(static_cast<std::int16_t>(i * 67 - 32768));
  auto back = parseWAV(makeWAV(pcm));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Rate, pcm.Rate);
  EXPECT_EQ(back->Data, pcm.Data);
}

// Returns what the command printed, error output included, so a failed expectation shows the
// tool's complaint. The result is empty if the pipe can't be opened.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

bool haveSox() { return std::system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") == 0; }

TEST(Wav, SoxReadsWhatWeWriteAndWeReadWhatSoxWrites) {
  if (!haveSox()) GTEST_SKIP() << "sox is not installed";
  corvane::test::TempFolder folder("wav");
  PCM pcm;
  pcm.Rate = 22050;
  // 33075 samples are 1.5 seconds at 22050 Hz, as a sawtooth from -10000 to 9900.
  for (int i = 0; i < 33075; ++i) pcm.Data.push_back(static_cast<std::int16_t>((i % 200) * 100 - 10000));
  std::string ours = (folder / "ours.wav").string();
  corvane::test::writeFile(ours, makeWAV(pcm));
  EXPECT_EQ(run("soxi -r " + ours), "22050\n");
  EXPECT_EQ(run("soxi -c " + ours), "1\n");
  EXPECT_EQ(run("soxi -s " + ours), "33075\n");
  EXPECT_EQ(run("soxi -b " + ours), "16\n");

  std::string theirs = (folder / "theirs.wav").string();
  run(fmt::format("sox -n -r 44100 -c 2 -b 16 {} synth 0.5 sine 440", theirs));
  auto read = parseWAV(corvane::test::readFile(theirs));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->Rate, 44100);
  // Half a second at 44100 Hz is 22050 frames; the two channels are folded into one, so this is
  // not 44100.
  EXPECT_EQ(read->Data.size(), 22050u);

  std::string deep = (folder / "deep.wav").string();
  run(fmt::format("sox -n -r 48000 -c 2 -b 24 {} synth 0.1 sine 440", deep));
  // The file itself is valid, so the refusal has to come from its bit depth.
  auto refused = parseWAV(corvane::test::readFile(deep));
  ASSERT_FALSE(refused);
  // sox writes 24-bit stereo as the extensible format.
  EXPECT_EQ(refused.error().message, "WAV must be 16-bit PCM (got 24-bit, 2 ch)");
}

}  // namespace
}  // namespace corvane::speech::test
