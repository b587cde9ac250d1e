#pragma once
// What one render keeps for its own later calls. Template functions that build costly values from the
// world and the stores (the actor objects above all: a prompt asks a dozen questions of the same person)
// keep them here, so a render builds each once and sees one answer throughout.
//
// A memo belongs to one thread: the outermost render on it opens one, and everything that render runs
// on that thread (included templates, template-mode functions, promptVars before it) shares it. Callers
// that ask many functions as one question outside a render (an eligibility check of the actions) open a
// scope of their own.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "program/templates/jinja_eval.h"

namespace corvane::templates {

class RenderMemo {
 public:
  // Beyond this many entries nothing more is kept: a template that asks about thousands of made-up ids
  // must not hold them all.
  static constexpr std::size_t kMaxEntries = 256;

  // The memo of the render running on this thread, or null outside any.
  static RenderMemo* current();

  const Value* find(std::string_view key) const;
  void keep(std::string key, Value value);

 private:
  std::unordered_map<std::string, Value, NameHash, std::equal_to<>> values_;
};

// Opens a memo on this thread unless one is open already; the memo ends with the scope that opened it.
class RenderMemoScope {
 public:
  RenderMemoScope();
  ~RenderMemoScope();
  RenderMemoScope(const RenderMemoScope&) = delete;
  RenderMemoScope& operator=(const RenderMemoScope&) = delete;

 private:
  RenderMemo memo_;
  bool owner_ = false;
};

// The memo's value under key, else make() kept under it; make() alone outside a memo.
template <class Make>
Value memoized(std::string_view key, Make&& make) {
  RenderMemo* memo = RenderMemo::current();
  if (!memo) return make();
  if (const Value* kept = memo->find(key)) return *kept;
  Value made = make();
  memo->keep(std::string(key), made);
  return made;
}

}  // namespace corvane::templates
