/*
 * Holds the parts of folded decoding that need no template: lowering keys, wording type errors and
 * parsing a line.
 */
#include "program/base/folded_json.h"

namespace corvane::folded {

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string typeError(std::string_view key, const LineJson& j, std::string_view want) {
  return "cannot decode " + std::string(j.type_name()) + " into \"" + std::string(key) + "\" (expected " +
         std::string(want) + ")";
}

LineJson parseLine(std::string_view line) {
  // The false turns exceptions off, so callers must test is_discarded().
  return LineJson::parse(line.begin(), line.end(), nullptr, false);
}

}  // namespace corvane::folded
