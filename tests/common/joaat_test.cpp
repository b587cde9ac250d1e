#include "common/joaat.h"

#include <gtest/gtest.h>

#include "common/unicode_lower.h"

namespace corvane {
namespace {

// Check values computed once by a separate implementation (Python, Unicode simple lower case).
TEST(Joaat, AgreesWithAnIndependentImplementation) {
  struct Case {
    const char* name;
    std::uint32_t hash;
  } cases[] = {
      {"", 0x00000000},
      {"a", 0xCA2E9442},
      {"adder", 0xB779A091},
      {"ADDER", 0xB779A091},
      {"WEAPON_PISTOL", 0x1B06D571},
      {"a_m_y_hipster_01", 0x2307A353},
      {"am_highpressure", 0x631A746F},
      {"Player_Zero", 0x0D7114C9},
      {"mp_f_freemode_01", 0x9C9EFFD8},
      {"\u00c4PFEL", 0x09C27FE4},  // ÄPFEL
      {"\u00e4pfel", 0x09C27FE4},
      {"\u00c9TOILE", 0xDDC03B70},  // ÉTOILE hashes as étoile here; the game's own hash lowers ASCII only
      {"\u00e9toile", 0xDDC03B70},
      {"\u0130stanbul", 0xE109BBF1},                   // dotted capital I lowers to a plain i
      {"\u03a3\u039f\u03a6\u0399\u0391", 0xC65F1372},  // Greek capitals
      {"\u0414\u041e\u041c", 0x1421304A},              // Cyrillic capitals
      {"s_m_y_cop_01_long_name_of_many_bytes", 0xB3C21613},
  };
  for (const auto& c : cases) EXPECT_EQ(joaat(c.name), c.hash) << c.name;
  static_assert(joaat("adder") == 0xB779A091, "usable in constant expressions");
}

TEST(LowerText, SimpleMappingAndBadBytes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"MiXeD 123", "mixed 123"},
      {"\u00c9COLE", "\u00e9cole"},
      {"\u0100\u0101", "\u0101\u0101"},  // a run mapping every second code point
      {"\u1E9E", "\u00df"},              // capital sharp s
      {"\u2C6F", "\u0250"},              // a mapping that grows from 3 to 2 bytes stays valid
      {"\U00010400", "\U00010428"},      // four-byte letters
      {"\xff\xfe"
       "A",
       "\xff\xfe"
       "a"},                             // bytes that are not UTF-8 pass through
      {"\xc3", "\xc3"},                  // cut sequence
      {"\xed\xa0\x80", "\xed\xa0\x80"},  // a surrogate is not UTF-8
      {"\xc0\xc1", "\xc0\xc1"},          // overlong lead bytes
  };
  for (const auto& c : cases) EXPECT_EQ(lowerText(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace corvane
