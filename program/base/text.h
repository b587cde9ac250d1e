#pragma once
#include <string>
#include <string_view>

namespace corvane {

// Trims white space; when more than n code points remain, keeps n-1 of them and adds "…" (n >= 1).
std::string truncate(std::string_view text, std::size_t n);

// The first bytes of text, at most maxBytes of them, never ending inside a UTF-8 sequence.
std::string cutAtCharacter(std::string_view text, std::size_t maxBytes);

// The text in double quotes with Go-style escapes (the "%q" of log formats): control characters and
// bytes that are not valid UTF-8 become \xNN, so a quoted text is always valid UTF-8.
std::string quote(std::string_view text);

// Number of Unicode code points in UTF-8 text (bytes that are not continuation bytes).
std::size_t codePoints(std::string_view text);

// Leading and trailing white space removed.
std::string_view trimSpace(std::string_view text);

}  // namespace corvane
