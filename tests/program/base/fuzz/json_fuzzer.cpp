// Differential fuzzing of the JSON text reader and writer: every input is read by the reader and by the
// tree's parser (depth-limited), which must agree on whether it is JSON and on what it holds; whatever
// was read is written back by the writer and by the tree's writer, which must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "program/base/jsonfields.h"
#include "program/base/jsonreader.h"
#include "program/base/jsonstream.h"
#include "program/base/jsonwriter.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

template <class J>
void compare(std::string_view text) {
  J tree = J::parse(text.begin(), text.end(), nullptr, false);
  corvane::JsonReader r(text);
  J mine;
  bool read = corvane::readTree(r, mine) && r.finish();
  // The tree parser knows no depth limit of its own: only the reader may refuse deep nesting.
  if (tree.is_discarded()) {
    check(!read);
    return;
  }
  if (!read) {
    check(r.error().find("nested deeper than") != std::string::npos);
    return;
  }
  check(mine == tree);
  for (int indent : {-1, 2}) {
    std::string out;
    corvane::JsonWriter w(out, corvane::JsonStyle{.indent = indent});
    w.tree(mine);
    check(out == mine.dump(indent, ' ', false, J::error_handler_t::replace));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  compare<corvane::LineJson>(text);
  compare<corvane::Json>(text);
  return 0;
}
