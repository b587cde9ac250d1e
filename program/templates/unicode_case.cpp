// Unicode simple case mapping and white space for the template functions.
#include "program/templates/unicode_case.h"

#include <cstdint>
#include <iterator>

#include "common/unicode_lower.h"

namespace corvane::templates {

namespace {

// One stretch of the upper-case table. The runs must be sorted by first and must not overlap,
// since upperRune searches them by halves and stops at the one that holds the code point. A stride
// of 2 suits stretches where capitals and small letters alternate: in {0x101, 0x12F, -1, 2} U+0101
// maps to U+0100, while U+0102 falls between two steps and stays as it is.
struct UpperRun {
  char32_t first;
  // Inclusive, so a run of one code point has last equal to first.
  char32_t last;
  // Goes either way: U+00E0 moves down 32 to U+00C0, U+00FF moves up 121 to U+0178.
  std::int32_t delta;   // added to a code point of the run
  // Must not be 0, because upperRune takes a remainder by it.
  std::int32_t stride;  // 1: every code point of the run maps; 2: every second one from first
};

// Made by scripts/unicode_upper_table; regenerate there rather than editing by hand.
constexpr UpperRun kUpperRuns[] = {
    // Unicode 14.0.0: 193 runs
    // clang-format off
    {0x000B5, 0x000B5, 743, 1},
    {0x000E0, 0x000F6, -32, 1},
    {0x000F8, 0x000FE, -32, 1},
    {0x000FF, 0x000FF, 121, 1},
    {0x00101, 0x0012F, -1, 2},
    {0x00131, 0x00131, -232, 1},
    {0x00133, 0x00137, -1, 2},
    {0x0013A, 0x00148, -1, 2},
    {0x0014B, 0x00177, -1, 2},
    {0x0017A, 0x0017E, -1, 2},
    {0x0017F, 0x0017F, -300, 1},
    {0x00180, 0x00180, 195, 1},
    {0x00183, 0x00185, -1, 2},
    {0x00188, 0x00188, -1, 1},
    {0x0018C, 0x0018C, -1, 1},
    {0x00192, 0x00192, -1, 1},
    {0x00195, 0x00195, 97, 1},
    {0x00199, 0x00199, -1, 1},
    {0x0019A, 0x0019A, 163, 1},
    {0x0019E, 0x0019E, 130, 1},
    {0x001A1, 0x001A5, -1, 2},
    {0x001A8, 0x001A8, -1, 1},
    {0x001AD, 0x001AD, -1, 1},
    {0x001B0, 0x001B0, -1, 1},
    {0x001B4, 0x001B6, -1, 2},
    {0x001B9, 0x001B9, -1, 1},
    {0x001BD, 0x001BD, -1, 1},
    {0x001BF, 0x001BF, 56, 1},
    {0x001C5, 0x001C5, -1, 1},
    {0x001C6, 0x001C6, -2, 1},
    {0x001C8, 0x001C8, -1, 1},
    {0x001C9, 0x001C9, -2, 1},
    {0x001CB, 0x001CB, -1, 1},
    {0x001CC, 0x001CC, -2, 1},
    {0x001CE, 0x001DC, -1, 2},
    {0x001DD, 0x001DD, -79, 1},
    {0x001DF, 0x001EF, -1, 2},
    {0x001F2, 0x001F2, -1, 1},
    {0x001F3, 0x001F3, -2, 1},
    {0x001F5, 0x001F5, -1, 1},
    {0x001F9, 0x0021F, -1, 2},
    {0x00223, 0x00233, -1, 2},
    {0x0023C, 0x0023C, -1, 1},
    {0x0023F, 0x00240, 10815, 1},
    {0x00242, 0x00242, -1, 1},
    {0x00247, 0x0024F, -1, 2},
    {0x00250, 0x00250, 10783, 1},
    {0x00251, 0x00251, 10780, 1},
    {0x00252, 0x00252, 10782, 1},
    {0x00253, 0x00253, -210, 1},
    {0x00254, 0x00254, -206, 1},
    {0x00256, 0x00257, -205, 1},
    {0x00259, 0x00259, -202, 1},
    {0x0025B, 0x0025B, -203, 1},
    {0x0025C, 0x0025C, 42319, 1},
    {0x00260, 0x00260, -205, 1},
    {0x00261, 0x00261, 42315, 1},
    {0x00263, 0x00263, -207, 1},
    {0x00265, 0x00265, 42280, 1},
    {0x00266, 0x00266, 42308, 1},
    {0x00268, 0x00268, -209, 1},
    {0x00269, 0x00269, -211, 1},
    {0x0026A, 0x0026A, 42308, 1},
    {0x0026B, 0x0026B, 10743, 1},
    {0x0026C, 0x0026C, 42305, 1},
    {0x0026F, 0x0026F, -211, 1},
    {0x00271, 0x00271, 10749, 1},
    {0x00272, 0x00272, -213, 1},
    {0x00275, 0x00275, -214, 1},
    {0x0027D, 0x0027D, 10727, 1},
    {0x00280, 0x00280, -218, 1},
    {0x00282, 0x00282, 42307, 1},
    {0x00283, 0x00283, -218, 1},
    {0x00287, 0x00287, 42282, 1},
    {0x00288, 0x00288, -218, 1},
    {0x00289, 0x00289, -69, 1},
    {0x0028A, 0x0028B, -217, 1},
    {0x0028C, 0x0028C, -71, 1},
    {0x00292, 0x00292, -219, 1},
    {0x0029D, 0x0029D, 42261, 1},
    {0x0029E, 0x0029E, 42258, 1},
    {0x00345, 0x00345, 84, 1},
    {0x00371, 0x00373, -1, 2},
    {0x00377, 0x00377, -1, 1},
    {0x0037B, 0x0037D, 130, 1},
    {0x003AC, 0x003AC, -38, 1},
    {0x003AD, 0x003AF, -37, 1},
    {0x003B1, 0x003C1, -32, 1},
    {0x003C2, 0x003C2, -31, 1},
    {0x003C3, 0x003CB, -32, 1},
    {0x003CC, 0x003CC, -64, 1},
    {0x003CD, 0x003CE, -63, 1},
    {0x003D0, 0x003D0, -62, 1},
    {0x003D1, 0x003D1, -57, 1},
    {0x003D5, 0x003D5, -47, 1},
    {0x003D6, 0x003D6, -54, 1},
    {0x003D7, 0x003D7, -8, 1},
    {0x003D9, 0x003EF, -1, 2},
    {0x003F0, 0x003F0, -86, 1},
    {0x003F1, 0x003F1, -80, 1},
    {0x003F2, 0x003F2, 7, 1},
    {0x003F3, 0x003F3, -116, 1},
    {0x003F5, 0x003F5, -96, 1},
    {0x003F8, 0x003F8, -1, 1},
    {0x003FB, 0x003FB, -1, 1},
    {0x00430, 0x0044F, -32, 1},
    {0x00450, 0x0045F, -80, 1},
    {0x00461, 0x00481, -1, 2},
    {0x0048B, 0x004BF, -1, 2},
    {0x004C2, 0x004CE, -1, 2},
    {0x004CF, 0x004CF, -15, 1},
    {0x004D1, 0x0052F, -1, 2},
    {0x00561, 0x00586, -48, 1},
    {0x010D0, 0x010FA, 3008, 1},
    {0x010FD, 0x010FF, 3008, 1},
    {0x013F8, 0x013FD, -8, 1},
    {0x01C80, 0x01C80, -6254, 1},
    {0x01C81, 0x01C81, -6253, 1},
    {0x01C82, 0x01C82, -6244, 1},
    {0x01C83, 0x01C84, -6242, 1},
    {0x01C85, 0x01C85, -6243, 1},
    {0x01C86, 0x01C86, -6236, 1},
    {0x01C87, 0x01C87, -6181, 1},
    {0x01C88, 0x01C88, 35266, 1},
    {0x01D79, 0x01D79, 35332, 1},
    {0x01D7D, 0x01D7D, 3814, 1},
    {0x01D8E, 0x01D8E, 35384, 1},
    {0x01E01, 0x01E95, -1, 2},
    {0x01E9B, 0x01E9B, -59, 1},
    {0x01EA1, 0x01EFF, -1, 2},
    {0x01F00, 0x01F07, 8, 1},
    {0x01F10, 0x01F15, 8, 1},
    {0x01F20, 0x01F27, 8, 1},
    {0x01F30, 0x01F37, 8, 1},
    {0x01F40, 0x01F45, 8, 1},
    {0x01F51, 0x01F57, 8, 2},
    {0x01F60, 0x01F67, 8, 1},
    {0x01F70, 0x01F71, 74, 1},
    {0x01F72, 0x01F75, 86, 1},
    {0x01F76, 0x01F77, 100, 1},
    {0x01F78, 0x01F79, 128, 1},
    {0x01F7A, 0x01F7B, 112, 1},
    {0x01F7C, 0x01F7D, 126, 1},
    {0x01FB0, 0x01FB1, 8, 1},
    {0x01FBE, 0x01FBE, -7205, 1},
    {0x01FD0, 0x01FD1, 8, 1},
    {0x01FE0, 0x01FE1, 8, 1},
    {0x01FE5, 0x01FE5, 7, 1},
    {0x0214E, 0x0214E, -28, 1},
    {0x02170, 0x0217F, -16, 1},
    {0x02184, 0x02184, -1, 1},
    {0x024D0, 0x024E9, -26, 1},
    {0x02C30, 0x02C5F, -48, 1},
    {0x02C61, 0x02C61, -1, 1},
    {0x02C65, 0x02C65, -10795, 1},
    {0x02C66, 0x02C66, -10792, 1},
    {0x02C68, 0x02C6C, -1, 2},
    {0x02C73, 0x02C73, -1, 1},
    {0x02C76, 0x02C76, -1, 1},
    {0x02C81, 0x02CE3, -1, 2},
    {0x02CEC, 0x02CEE, -1, 2},
    {0x02CF3, 0x02CF3, -1, 1},
    {0x02D00, 0x02D25, -7264, 1},
    {0x02D27, 0x02D27, -7264, 1},
    {0x02D2D, 0x02D2D, -7264, 1},
    {0x0A641, 0x0A66D, -1, 2},
    {0x0A681, 0x0A69B, -1, 2},
    {0x0A723, 0x0A72F, -1, 2},
    {0x0A733, 0x0A76F, -1, 2},
    {0x0A77A, 0x0A77C, -1, 2},
    {0x0A77F, 0x0A787, -1, 2},
    {0x0A78C, 0x0A78C, -1, 1},
    {0x0A791, 0x0A793, -1, 2},
    {0x0A794, 0x0A794, 48, 1},
    {0x0A797, 0x0A7A9, -1, 2},
    {0x0A7B5, 0x0A7C3, -1, 2},
    {0x0A7C8, 0x0A7CA, -1, 2},
    {0x0A7D1, 0x0A7D1, -1, 1},
    {0x0A7D7, 0x0A7D9, -1, 2},
    {0x0A7F6, 0x0A7F6, -1, 1},
    {0x0AB53, 0x0AB53, -928, 1},
    {0x0AB70, 0x0ABBF, -38864, 1},
    {0x0FF41, 0x0FF5A, -32, 1},
    {0x10428, 0x1044F, -40, 1},
    {0x104D8, 0x104FB, -40, 1},
    {0x10597, 0x105A1, -39, 1},
    {0x105A3, 0x105B1, -39, 1},
    {0x105B3, 0x105B9, -39, 1},
    {0x105BB, 0x105BC, -39, 1},
    {0x10CC0, 0x10CF2, -64, 1},
    {0x118C0, 0x118DF, -32, 1},
    {0x16E60, 0x16E7F, -32, 1},
    {0x1E922, 0x1E943, -34, 1},
    // clang-format on
};

}  // namespace

// The lower-case direction is left to the shared lowerCodePoint; the signature is the one mapRunes
// takes.
char32_t lowerRune(char32_t c) { return lowerCodePoint(c); }

// Finds the run that holds c by binary search and adds its delta. A code point without a mapping
// comes back unchanged, U+00DF among them. Different inputs can share a result: U+01C5 and U+01C6
// both give U+01C4.
char32_t upperRune(char32_t c) {
  // ASCII has to be answered here, since the table starts at U+00B5 and has no run for a to z.
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  // The range is half open: low is the first run still possible, high is one past the last.
  std::size_t low = 0, high = std::size(kUpperRuns);
  while (low < high) {
    std::size_t mid = (low + high) / 2;
    const auto& run = kUpperRuns[mid];
    if (c < run.first) {
      high = mid;
    } else if (c > run.last) {
      low = mid + 1;
    } else {
      // c lies inside the run here, so the subtraction cannot wrap. In a run of stride 2 an odd
      // distance, such as U+1F52 in the run from U+1F51, marks a code point the run skips.
      if ((c - run.first) % static_cast<char32_t>(run.stride) != 0) return c;
      // Added as signed numbers because a delta may be negative: U+10428 with -40 gives U+10400.
      return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
    }
  }
  // c lies outside the table or in a gap between runs, as U+00F7 does between U+00F6 and U+00F8.
  return c;
}

// Tests a decoded code point, not a byte: U+0085 and U+00A0 take two bytes each in UTF-8. U+FFFD
// is not white space, so trimming stops at an invalid byte.
bool isSpaceRune(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    // U+2000 to U+200A are contiguous, so a range test covers them; U+200B just past the end does
    // not count.
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes, maps and encodes again from front to back, calling map once per character. map must not
// be null, and it is handed U+FFFD for an invalid byte.
std::string mapRunes(std::string_view text, char32_t (*map)(char32_t)) {
  std::string out;
  // Only a first guess at the size: U+0250 takes two bytes and its capital U+2C6F three, while
  // U+0131 shrinks from two bytes to the single byte of I.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    Rune rune = decodeRune(text, at);
    appendRune(out, map(rune.code));
    // Advances by the bytes read, which can differ from the bytes written.
    at += rune.width;
  }
  return out;
}

// Moves start forward and then end backward over white space. The result points into the bytes of
// text, so it is valid only as long as they are. If all of text is white space, the first loop
// takes start to the end, the second does not run and the result is empty.
std::string_view trimSpaceRunes(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    Rune rune = decodeRune(text, start);
    if (!isSpaceRune(rune.code)) break;
    start += rune.width;
  }
  // From the end backwards, a character at a time: prompts are long and their ends short.
  std::size_t end = text.size();
  while (end > start) {
    // Steps back over continuation bytes (10xxxxxx) to a possible lead byte, through at most four
    // bytes and never before start. For a trailing U+3000, bytes E3 80 80, it goes back twice and
    // lands on E3, whose width of 3 reaches end exactly.
    std::size_t begin = end - 1;
    while (begin > start && end - begin < 4 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    // With a lone byte A0 after the letter a, begin lands on the a, whose width of 1 falls short
    // of end, so the byte is not taken for U+00A0.
    Rune rune = decodeRune(text, begin);
    // A last byte that does not end the sequence it seems to belong to is a character of its own, U+FFFD.
    if (begin + rune.width != end || !isSpaceRune(rune.code)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

}  // namespace corvane::templates
