#include "program/base/jsonfields.h"

namespace corvane {
namespace jsondetail {

std::string typeError(std::string_view key, std::string_view typeName, std::string_view want) {
  return "cannot decode " + std::string(typeName) + " into \"" + std::string(key) + "\" (expected " +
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

LineJson parseJsonLine(std::string_view line) { return LineJson::parse(line.begin(), line.end(), nullptr, false); }

std::string dumpJson(const Json& j, int indent) {
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace corvane
