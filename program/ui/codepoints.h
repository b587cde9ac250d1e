#pragma once
// Typed text is kept as code points (a key adds or removes one); these turn it into UTF-8 and back.
#include <string>
#include <string_view>

namespace corvane::ui {

std::string utf8Of(std::u32string_view text);
// Malformed bytes become U+FFFD, one each.
std::u32string codePointsOf(std::string_view text);

}  // namespace corvane::ui
