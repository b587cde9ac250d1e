#pragma once
// Unicode for the template functions: simple case mapping (one code point to one) and white space, over
// UTF-8 where a byte that is not valid UTF-8 counts as one character, U+FFFD.
#include <string>
#include <string_view>

#include "program/templates/jinja_value.h"

namespace corvane::templates {

char32_t lowerRune(char32_t c);
char32_t upperRune(char32_t c);
// The Unicode white space of the template functions: tab, line feed, vertical tab, form feed,
// carriage return, blank, U+0085, U+00A0 and the space separators.
bool isSpaceRune(char32_t c);

// Every character mapped; invalid bytes become U+FFFD.
std::string mapRunes(std::string_view text, char32_t (*map)(char32_t));
// The text without its leading and trailing white space (the bytes in between untouched).
std::string_view trimSpaceRunes(std::string_view text);

}  // namespace corvane::templates
