/*
 * Plain string helpers that build prompt text and pick JSON out of model replies; they keep no
 * state.
 */
#include "program/persona/textutil.h"

#include <cctype>

#include "program/base/text.h"

namespace corvane::persona {

std::string upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values, hence the cast for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool containsAny(std::string_view s, std::initializer_list<std::string_view> parts) {
  for (auto part : parts)
    if (contains(s, part)) return true;
  return false;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string trimmed(std::string_view s) { return std::string(trimSpace(s)); }

// Cuts away chatter around an object but does not check that the span is valid JSON; the caller
// must parse it. A "}" that comes before the only "{" gives empty.
std::string jsonSpan(std::string_view reply) {
  std::size_t first = reply.find('{'), last = reply.rfind('}');
  if (first == std::string_view::npos || last == std::string_view::npos || last < first) return {};
  return std::string(reply.substr(first, last - first + 1));
}

// Only the emptiness test trims; the text itself goes in unchanged.
std::string section(std::string_view title, std::string_view text) {
  if (trimSpace(text).empty()) return {};
  return "### " + std::string(title) + "\n" + std::string(text) + "\n";
}

}  // namespace corvane::persona
