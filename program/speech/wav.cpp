/*
 * Converts between WAV bytes and mono samples. parseWAV walks the chunks in file order and returns
 * at the first data chunk, so the format chunk has to come before it. makeWAV writes one fixed
 * header layout and then the samples. The byte helpers assemble little-endian numbers by shifts,
 * whatever the machine's own byte order.
 */
#include "program/speech/wav.h"

#include <cstdint>

#include <fmt/format.h>

namespace corvane::speech {
namespace {

// The caller makes sure that four bytes exist at this position. The casts through unsigned char
// keep bytes from 0x80 up from being sign-extended over the others.
std::uint32_t read32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t read16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

Result<PCM> parseWAV(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return fail("not a WAV file");
  int channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::size_t at = 12;
  // The position never passes the end here, so the unsigned subtraction can't wrap.
  while (bytes.size() - at >= 8) {
    std::string_view id = bytes.substr(at, 4);
    std::uint32_t size = read32(bytes, at + 4);
    if (id == "fmt ") {
      // 8 bytes of chunk header and the 16 bytes of fields read below.
      if (bytes.size() - at < 24) return fail("bad WAV header");
      std::uint16_t tag = read16(bytes, at + 8);
      if (tag != 1 && tag != 0xFFFE) return fail(fmt::format("WAV format {} isn't PCM", tag));
      channels = read16(bytes, at + 10);
      rate = read32(bytes, at + 12);
      bits = read16(bytes, at + 22);
    } else if (id == "data") {
      std::size_t start = at + 8;
      std::size_t end = start + size;
      // A size of 0 or 0xFFFFFFFF, as streaming writers leave it, or one past the end of the bytes
      // means that everything left is audio.
      if (size == 0 || size == 0xFFFFFFFFu || end > bytes.size()) end = bytes.size();
      if (bits != 16 || channels == 0 || rate == 0)
        return fail(fmt::format("WAV must be 16-bit PCM (got {}-bit, {} ch)", bits, channels));
      PCM pcm;
      pcm.Rate = static_cast<int>(rate);
      std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
      // An incomplete last frame is dropped: 10 bytes of stereo give 2 frames.
      std::size_t frames = (end - start) / frameBytes;
      pcm.Data.reserve(frames);
      for (std::size_t f = 0; f < frames; ++f) {
        std::int64_t sum = 0;
        for (int c = 0; c < channels; ++c)
          sum += static_cast<std::int16_t>(read16(bytes, start + f * frameBytes + static_cast<std::size_t>(c) * 2));
        // Division truncates towards zero: 3 and -4 give 0.
        pcm.Data.push_back(static_cast<std::int16_t>(sum / channels));
      }
      return pcm;
    }
    if (size > bytes.size()) break;
    // Chunks are padded to an even length, so a size of 5 moves on by 14 bytes.
    at += 8 + static_cast<std::size_t>(size) + (size & 1);
    if (at > bytes.size()) break;
  }
  return fail("WAV has no audio data");
}

std::string makeWAV(const PCM& pcm) {
  auto n = static_cast<std::uint32_t>(pcm.Data.size());
  auto rate = static_cast<std::uint32_t>(pcm.Rate);
  std::string out;
  out.reserve(44 + 2 * static_cast<std::size_t>(n));
  out += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus two bytes for each sample.
  put32(out, 36 + 2 * n);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, rate);
  put32(out, rate * 2);
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, 2 * n);
  for (std::int16_t s : pcm.Data) put16(out, static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace corvane::speech
