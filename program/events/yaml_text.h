#pragma once
// Text steps shared by the YAML reader and writer.
#include <optional>
#include <string>
#include <string_view>

namespace corvane::events::yamltext {

// A space, a tab or another ASCII blank.
inline bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// White space (Unicode white space, not the byte-order mark) removed at both ends.
std::string_view trimU(std::string_view text);
// The text before a comment ("#" at the start or after a blank, outside quotes), trimmed.
std::string stripComment(std::string_view text);
// The string of a whole, well-formed double-quoted text with its escapes; none when it is not one.
// Bytes that are not UTF-8 become U+FFFD.
std::optional<std::string> unquoteDouble(std::string_view text);
// The text with each byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);

}  // namespace corvane::events::yamltext
