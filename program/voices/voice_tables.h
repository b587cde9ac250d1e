#pragma once
// The fixed word tables of voice matching (accents, stop words) and of voice names (first names,
// locale codes, accent words, character words). Built into the program, never changed.
#include <array>
#include <string_view>

namespace corvane::voices {

// A key with the name it stands for ("en_us" American; "newyork" New York).
struct NamedCode {
  std::string_view code;
  std::string_view name;
};

extern const std::array<std::string_view, 56> kAccentWords;
extern const std::array<std::string_view, 57> kStyleStopWords;
extern const std::array<std::string_view, 8> kLatinoAccents;
extern const std::array<std::string_view, 288> kFemaleFirstNames;
extern const std::array<std::string_view, 305> kMaleFirstNames;
extern const std::array<NamedCode, 34> kLocaleAccents;
extern const std::array<NamedCode, 32> kAccentWordNames;
extern const std::array<std::string_view, 46> kStyleTagWords;

}  // namespace corvane::voices
