#pragma once
// Small text helpers shared by the persona files (upper case, containment, joining); lower case is
// base's lowerAscii.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/text.h"

namespace corvane::persona {

std::string upper(std::string_view s);
inline bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
bool containsAny(std::string_view s, std::initializer_list<std::string_view> parts);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string trimmed(std::string_view s);
// The text from the first "{" to the last "}", or empty when there is no such span.
std::string jsonSpan(std::string_view reply);
// "## " + name heading and "### " sections: a section whose trimmed text is empty is left out.
std::string section(std::string_view title, std::string_view text);

}  // namespace corvane::persona
