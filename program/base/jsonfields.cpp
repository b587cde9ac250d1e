#include "program/base/jsonfields.h"

namespace corvane {
namespace jsondetail {

bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string typeError(std::string_view key, const Json& j, std::string_view want) {
  return "cannot decode " + std::string(j.type_name()) + " into \"" + std::string(key) + "\" (expected " +
         std::string(want) + ")";
}

}  // namespace jsondetail

Result<Json> parseJsonText(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

std::string dumpJson(const Json& j, int indent) {
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace corvane
