#include "program/base/jsonfields.h"

#include <fmt/format.h>

#include "program/base/jsonwriter.h"

namespace corvane {
namespace jsondetail {

std::string typeError(std::string_view key, std::string_view typeName, std::string_view want) {
  return "cannot decode " + std::string(typeName) + " into \"" + std::string(key) + "\" (expected " +
         std::string(want) + ")";
}

}  // namespace jsondetail

namespace {

// nlohmann's own tree builder, stopped at the nesting limit: its parser does not recurse, but copying,
// comparing or writing a tree does, and a line of a hundred thousand "[" would end the program there.
template <class J>
class LimitedTreeBuilder : public nlohmann::detail::json_sax_dom_parser<J> {
  using Base = nlohmann::detail::json_sax_dom_parser<J>;

 public:
  LimitedTreeBuilder(J& result, bool exceptions) : Base(result, exceptions) {}
  bool start_object(std::size_t n) { return deeper() && Base::start_object(n); }
  bool end_object() { return --depth_, Base::end_object(); }
  bool start_array(std::size_t n) { return deeper() && Base::start_array(n); }
  bool end_array() { return --depth_, Base::end_array(); }
  bool tooDeep() const { return tooDeep_; }

 private:
  bool deeper() {
    if (++depth_ <= kJsonDepthLimit) return true;
    tooDeep_ = true;
    return false;
  }
  int depth_ = 0;
  bool tooDeep_ = false;
};

std::string tooDeepText() { return fmt::format("JSON nested deeper than {} levels", kJsonDepthLimit); }

}  // namespace

Result<Json> parseJsonText(std::string_view text, TextAfter after) {
  Json result;
  LimitedTreeBuilder<Json> builder(result, true);
  try {
    bool parsed = Json::sax_parse(text, &builder, Json::input_format_t::json, after == TextAfter::Refused);
    if (builder.tooDeep()) return fail(tooDeepText());
    if (!parsed) return fail("not JSON");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return result;
}

LineJson parseJsonLine(std::string_view line) {
  LineJson result;
  LimitedTreeBuilder<LineJson> builder(result, false);
  if (!LineJson::sax_parse(line, &builder) || builder.is_errored() || builder.tooDeep())
    return LineJson(LineJson::value_t::discarded);
  return result;
}

std::string dumpJson(const Json& j, int indent) {
  // The writer gives nlohmann's bytes at a fraction of the cost (a chat's call record carries its whole
  // prompt); a value it has no text for (binary, discarded) is left to nlohmann.
  std::string out;
  JsonWriter w(out, JsonStyle{.indent = indent});
  w.tree(j);
  if (w.ok()) return out;
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace corvane
