/*
 * Lowers UTF-8 text one code point at a time and hands the resulting bytes to a callback, so the
 * caller decides whether they are hashed, compared or stored. forEachLowerByte decodes a sequence,
 * asks lowerCodePoint for the mapping and encodes the answer again; lowerText is the same walk
 * with the bytes gathered into a string. The mapping comes from a binary search in a constant
 * table of runs, which ASCII letters bypass. Nothing here keeps state between calls, so the
 * functions may be called in any order.
 */
#pragma once
// Unicode simple lower case (one code point to one) over UTF-8, without allocation on the hashing path,
// for names that the game hashes and the program compares. Shared by the program and the plug-in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

namespace unicode_detail {

// A range of code points, both ends included, that share one offset to their lower case. The
// search in lowerCodePoint needs the runs in ascending order and without overlap.
struct LowerRun {
  char32_t first;
  char32_t last;
  // Signed, because a lower-case form can lie below its capital: 0x178 with -121 gives 0xFF.
  std::int32_t delta;   // added to a code point of the run
  // Used as a divisor, so it must not be 0.
  std::int32_t stride;  // 1: every code point of the run maps; 2: every second one from first
};

// Unicode 14.0.0, made by scripts/unicode_lower_table; regenerate there rather than editing by hand.
inline constexpr LowerRun kLowerRuns[] = {
    // clang-format off
    {0x000C0, 0x000D6, 32, 1},
    {0x000D8, 0x000DE, 32, 1},
    {0x00100, 0x0012E, 1, 2},
    {0x00130, 0x00130, -199, 1},
    {0x00132, 0x00136, 1, 2},
    {0x00139, 0x00147, 1, 2},
    {0x0014A, 0x00176, 1, 2},
    {0x00178, 0x00178, -121, 1},
    {0x00179, 0x0017D, 1, 2},
    {0x00181, 0x00181, 210, 1},
    {0x00182, 0x00184, 1, 2},
    {0x00186, 0x00186, 206, 1},
    {0x00187, 0x00187, 1, 1},
    {0x00189, 0x0018A, 205, 1},
    {0x0018B, 0x0018B, 1, 1},
    {0x0018E, 0x0018E, 79, 1},
    {0x0018F, 0x0018F, 202, 1},
    {0x00190, 0x00190, 203, 1},
    {0x00191, 0x00191, 1, 1},
    {0x00193, 0x00193, 205, 1},
    {0x00194, 0x00194, 207, 1},
    {0x00196, 0x00196, 211, 1},
    {0x00197, 0x00197, 209, 1},
    {0x00198, 0x00198, 1, 1},
    {0x0019C, 0x0019C, 211, 1},
    {0x0019D, 0x0019D, 213, 1},
    {0x0019F, 0x0019F, 214, 1},
    {0x001A0, 0x001A4, 1, 2},
    {0x001A6, 0x001A6, 218, 1},
    {0x001A7, 0x001A7, 1, 1},
    {0x001A9, 0x001A9, 218, 1},
    {0x001AC, 0x001AC, 1, 1},
    {0x001AE, 0x001AE, 218, 1},
    {0x001AF, 0x001AF, 1, 1},
    {0x001B1, 0x001B2, 217, 1},
    {0x001B3, 0x001B5, 1, 2},
    {0x001B7, 0x001B7, 219, 1},
    {0x001B8, 0x001B8, 1, 1},
    {0x001BC, 0x001BC, 1, 1},
    {0x001C4, 0x001C4, 2, 1},
    {0x001C5, 0x001C5, 1, 1},
    {0x001C7, 0x001C7, 2, 1},
    {0x001C8, 0x001C8, 1, 1},
    {0x001CA, 0x001CA, 2, 1},
    {0x001CB, 0x001DB, 1, 2},
    {0x001DE, 0x001EE, 1, 2},
    {0x001F1, 0x001F1, 2, 1},
    {0x001F2, 0x001F4, 1, 2},
    {0x001F6, 0x001F6, -97, 1},
    {0x001F7, 0x001F7, -56, 1},
    {0x001F8, 0x0021E, 1, 2},
    {0x00220, 0x00220, -130, 1},
    {0x00222, 0x00232, 1, 2},
    {0x0023A, 0x0023A, 10795, 1},
    {0x0023B, 0x0023B, 1, 1},
    {0x0023D, 0x0023D, -163, 1},
    {0x0023E, 0x0023E, 10792, 1},
    {0x00241, 0x00241, 1, 1},
    {0x00243, 0x00243, -195, 1},
    {0x00244, 0x00244, 69, 1},
    {0x00245, 0x00245, 71, 1},
    {0x00246, 0x0024E, 1, 2},
    {0x00370, 0x00372, 1, 2},
    {0x00376, 0x00376, 1, 1},
    {0x0037F, 0x0037F, 116, 1},
    {0x00386, 0x00386, 38, 1},
    {0x00388, 0x0038A, 37, 1},
    {0x0038C, 0x0038C, 64, 1},
    {0x0038E, 0x0038F, 63, 1},
    {0x00391, 0x003A1, 32, 1},
    {0x003A3, 0x003AB, 32, 1},
    {0x003CF, 0x003CF, 8, 1},
    {0x003D8, 0x003EE, 1, 2},
    {0x003F4, 0x003F4, -60, 1},
    {0x003F7, 0x003F7, 1, 1},
    {0x003F9, 0x003F9, -7, 1},
    {0x003FA, 0x003FA, 1, 1},
    {0x003FD, 0x003FF, -130, 1},
    {0x00400, 0x0040F, 80, 1},
    {0x00410, 0x0042F, 32, 1},
    {0x00460, 0x00480, 1, 2},
    {0x0048A, 0x004BE, 1, 2},
    {0x004C0, 0x004C0, 15, 1},
    {0x004C1, 0x004CD, 1, 2},
    {0x004D0, 0x0052E, 1, 2},
    {0x00531, 0x00556, 48, 1},
    {0x010A0, 0x010C5, 7264, 1},
    {0x010C7, 0x010C7, 7264, 1},
    {0x010CD, 0x010CD, 7264, 1},
    {0x013A0, 0x013EF, 38864, 1},
    {0x013F0, 0x013F5, 8, 1},
    {0x01C90, 0x01CBA, -3008, 1},
    {0x01CBD, 0x01CBF, -3008, 1},
    {0x01E00, 0x01E94, 1, 2},
    {0x01E9E, 0x01E9E, -7615, 1},
    {0x01EA0, 0x01EFE, 1, 2},
    {0x01F08, 0x01F0F, -8, 1},
    {0x01F18, 0x01F1D, -8, 1},
    {0x01F28, 0x01F2F, -8, 1},
    {0x01F38, 0x01F3F, -8, 1},
    {0x01F48, 0x01F4D, -8, 1},
    {0x01F59, 0x01F5F, -8, 2},
    {0x01F68, 0x01F6F, -8, 1},
    {0x01F88, 0x01F8F, -8, 1},
    {0x01F98, 0x01F9F, -8, 1},
    {0x01FA8, 0x01FAF, -8, 1},
    {0x01FB8, 0x01FB9, -8, 1},
    {0x01FBA, 0x01FBB, -74, 1},
    {0x01FBC, 0x01FBC, -9, 1},
    {0x01FC8, 0x01FCB, -86, 1},
    {0x01FCC, 0x01FCC, -9, 1},
    {0x01FD8, 0x01FD9, -8, 1},
    {0x01FDA, 0x01FDB, -100, 1},
    {0x01FE8, 0x01FE9, -8, 1},
    {0x01FEA, 0x01FEB, -112, 1},
    {0x01FEC, 0x01FEC, -7, 1},
    {0x01FF8, 0x01FF9, -128, 1},
    {0x01FFA, 0x01FFB, -126, 1},
    {0x01FFC, 0x01FFC, -9, 1},
    {0x02126, 0x02126, -7517, 1},
    {0x0212A, 0x0212A, -8383, 1},
    {0x0212B, 0x0212B, -8262, 1},
    {0x02132, 0x02132, 28, 1},
    {0x02160, 0x0216F, 16, 1},
    {0x02183, 0x02183, 1, 1},
    {0x024B6, 0x024CF, 26, 1},
    {0x02C00, 0x02C2F, 48, 1},
    {0x02C60, 0x02C60, 1, 1},
    {0x02C62, 0x02C62, -10743, 1},
    {0x02C63, 0x02C63, -3814, 1},
    {0x02C64, 0x02C64, -10727, 1},
    {0x02C67, 0x02C6B, 1, 2},
    {0x02C6D, 0x02C6D, -10780, 1},
    {0x02C6E, 0x02C6E, -10749, 1},
    {0x02C6F, 0x02C6F, -10783, 1},
    {0x02C70, 0x02C70, -10782, 1},
    {0x02C72, 0x02C72, 1, 1},
    {0x02C75, 0x02C75, 1, 1},
    {0x02C7E, 0x02C7F, -10815, 1},
    {0x02C80, 0x02CE2, 1, 2},
    {0x02CEB, 0x02CED, 1, 2},
    {0x02CF2, 0x02CF2, 1, 1},
    {0x0A640, 0x0A66C, 1, 2},
    {0x0A680, 0x0A69A, 1, 2},
    {0x0A722, 0x0A72E, 1, 2},
    {0x0A732, 0x0A76E, 1, 2},
    {0x0A779, 0x0A77B, 1, 2},
    {0x0A77D, 0x0A77D, -35332, 1},
    {0x0A77E, 0x0A786, 1, 2},
    {0x0A78B, 0x0A78B, 1, 1},
    {0x0A78D, 0x0A78D, -42280, 1},
    {0x0A790, 0x0A792, 1, 2},
    {0x0A796, 0x0A7A8, 1, 2},
    {0x0A7AA, 0x0A7AA, -42308, 1},
    {0x0A7AB, 0x0A7AB, -42319, 1},
    {0x0A7AC, 0x0A7AC, -42315, 1},
    {0x0A7AD, 0x0A7AD, -42305, 1},
    {0x0A7AE, 0x0A7AE, -42308, 1},
    {0x0A7B0, 0x0A7B0, -42258, 1},
    {0x0A7B1, 0x0A7B1, -42282, 1},
    {0x0A7B2, 0x0A7B2, -42261, 1},
    {0x0A7B3, 0x0A7B3, 928, 1},
    {0x0A7B4, 0x0A7C2, 1, 2},
    {0x0A7C4, 0x0A7C4, -48, 1},
    {0x0A7C5, 0x0A7C5, -42307, 1},
    {0x0A7C6, 0x0A7C6, -35384, 1},
    {0x0A7C7, 0x0A7C9, 1, 2},
    {0x0A7D0, 0x0A7D0, 1, 1},
    {0x0A7D6, 0x0A7D8, 1, 2},
    {0x0A7F5, 0x0A7F5, 1, 1},
    {0x0FF21, 0x0FF3A, 32, 1},
    {0x10400, 0x10427, 40, 1},
    {0x104B0, 0x104D3, 40, 1},
    {0x10570, 0x1057A, 39, 1},
    {0x1057C, 0x1058A, 39, 1},
    {0x1058C, 0x10592, 39, 1},
    {0x10594, 0x10595, 39, 1},
    {0x10C80, 0x10CB2, 64, 1},
    {0x118A0, 0x118BF, 32, 1},
    {0x16E40, 0x16E5F, 32, 1},
    {0x1E900, 0x1E921, 34, 1},
    // clang-format on
};

}  // namespace unicode_detail

// The simple lower-case mapping of one code point (itself when it has none).
constexpr char32_t lowerCodePoint(char32_t c) {
  // The table starts at 0xC0, so A to Z are mapped here or not at all.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // The candidates are the runs from low up to but not including high; once the two meet, no run
  // contains c.
  std::size_t low = 0, high = std::size(unicode_detail::kLowerRuns);
  while (low < high) {
    std::size_t mid = (low + high) / 2;
    const auto& run = unicode_detail::kLowerRuns[mid];
    if (c < run.first) {
      high = mid;
    } else if (c > run.last) {
      // Leaving mid out makes the range shrink on each pass; with low = mid a single remaining run
      // would be tried forever.
      low = mid + 1;
    } else {
      // In a run of stride 2 the code points at odd offsets stay as they are: 0x101 - 0x100 = 1,
      // and 1 % 2 is not 0, so 0x101 is returned unchanged, while 0x100 goes on to become 0x101.
      // With stride 1 the remainder is always 0.
      if ((c - run.first) % static_cast<char32_t>(run.stride) != 0) return c;
      // Added as signed numbers so that a negative delta works: 0x130 is 304, and 304 - 199 = 105,
      // the ASCII letter i.
      return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
    }
  }
  return c;
}

// Calls emit(byte) for each byte of text with every well-formed UTF-8 sequence lower-cased; bytes that
// do not form a valid sequence pass through unchanged.
template <class Emit>
constexpr void forEachLowerByte(std::string_view text, Emit&& emit) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    auto b0 = static_cast<unsigned char>(text[i]);
    // A byte below 0x80 is a whole character, so it needs neither decoding nor the table.
    if (b0 < 0x80) {
      emit(static_cast<unsigned char>((b0 >= 'A' && b0 <= 'Z') ? b0 + 32 : b0));
      ++i;
      continue;
    }
    std::size_t length = 0;
    // Lead bytes outside these three ranges keep length 0 and count as invalid: 0x80 to 0xBF only
    // continue a sequence, 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 and up would
    // pass U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) length = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) length = 3;
    else if (b0 >= 0xF0 && b0 <= 0xF4) length = 4;
    char32_t c = 0;
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // is not read past it.
    bool valid = length > 0 && i + length <= n;
    if (valid) {
      // Keeps the payload bits of the lead byte: five, four or three for a length of 2, 3 or 4.
      c = length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
      for (std::size_t k = 1; k < length; ++k) {
        auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
          valid = false;
          break;
        }
        // Each continuation byte adds six bits: 0xC3 0x84 gives 3, then (3 << 6) | 4 = 0xC4.
        c = (c << 6) | (b & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
      if (valid && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                    (c >= 0xD800 && c <= 0xDFFF)))
        valid = false;
    }
    // Only the one byte is consumed, so the bytes after it are examined afresh: 0xE2 followed by
    // "A" gives 0xE2 and then "a".
    if (!valid) {
      emit(b0);
      ++i;
      continue;
    }
    char32_t l = lowerCodePoint(c);
    // The encoded length follows from the lowered code point, not from the input, since the two
    // can differ: U+212A takes three bytes and becomes the one-byte k, while U+023A takes two and
    // becomes U+2C65, which takes three.
    if (l < 0x80) {
      emit(static_cast<unsigned char>(l));
    } else if (l < 0x800) {
      emit(static_cast<unsigned char>(0xC0 | (l >> 6)));
      emit(static_cast<unsigned char>(0x80 | (l & 0x3F)));
    } else if (l < 0x10000) {
      emit(static_cast<unsigned char>(0xE0 | (l >> 12)));
      emit(static_cast<unsigned char>(0x80 | ((l >> 6) & 0x3F)));
      emit(static_cast<unsigned char>(0x80 | (l & 0x3F)));
    } else {
      emit(static_cast<unsigned char>(0xF0 | (l >> 18)));
      emit(static_cast<unsigned char>(0x80 | ((l >> 12) & 0x3F)));
      emit(static_cast<unsigned char>(0x80 | ((l >> 6) & 0x3F)));
      emit(static_cast<unsigned char>(0x80 | (l & 0x3F)));
    }
    // Advances by the length read, not by the number of bytes emitted.
    i += length;
  }
}

// The text lower-cased (Unicode simple lower case). Allocates: not for the plug-in's frame path.
inline std::string lowerText(std::string_view text) {
  std::string out;
  // A first estimate only: the result can be shorter or longer than the text, and push_back grows
  // the string if needed.
  out.reserve(text.size());
  forEachLowerByte(text, [&](unsigned char b) { out.push_back(static_cast<char>(b)); });
  return out;
}

}  // namespace corvane
