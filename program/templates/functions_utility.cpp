// The catalogue's category "Utility": random numbers, items of lists and texts, ranges, defaults,
// numbers, map members, list slices and sorting, kind tests and the test whether a function exists.
#include <cmath>
#include <limits>

#include "program/base/random.h"
#include "program/templates/decorators.h"
#include "program/templates/function_args.h"

namespace corvane::templates {

namespace {

// Bounds the list that a template can create with range from a single number: range(1000000) stops
// after the items 0 to 9999, without an error.
constexpr std::int64_t kMaxRangeItems = 10000;

Value character(char32_t code) {
  std::string text;
  appendRune(text, code);
  return Value::string(std::move(text));
}

// Decodes the whole text so that at can reach a character by its number; the byte position alone
// would not do, as characters differ in width.
std::vector<Rune> runesOf(std::string_view text) {
  std::vector<Rune> runes;
  for (std::size_t at = 0; at < text.size();) {
    Rune rune = decodeRune(text, at);
    runes.push_back(rune);
    at += rune.width;
  }
  return runes;
}

// A uniform integer in [lo, hi], also when the span does not fit a signed integer.
std::int64_t randomInRange(std::int64_t lo, std::int64_t hi) {
  // Bounds given in the wrong order are exchanged, so the subtraction below cannot come out
  // negative.
  if (lo > hi) std::swap(lo, hi);
  // Computed unsigned because the distance may exceed the signed range. For -2 and 3 the span is
  // 5, the offset lies in 0 to 5, and adding it to -2 gives -2 to 3.
  std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  // For the full 64-bit range, span + 1 would wrap to 0, which is no usable bound, so the raw
  // random number serves as the offset.
  std::uint64_t offset = span == std::numeric_limits<std::uint64_t>::max() ? rng().next() : randomBelow(span + 1);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + offset);
}

Value randomChoice(const List& args) {
  const Value& v = argOr(args, 0);
  // Also keeps a bound of 0 away from randomBelow; the template gets none instead.
  if (v.kind() != Value::Kind::List || v.asList().empty()) return Value();
  const List& items = v.asList();
  return items[static_cast<std::size_t>(randomBelow(items.size()))];
}

Value at(const List& args) {
  const Value& v = argOr(args, 0);
  std::int64_t index = argInt(args, 1);
  // Turns the index into a position from 0, or -1 if it lies outside. With 3 entries, -1 becomes
  // 2, while -4 becomes -1 and gives none. It changes the captured index, so it may run only once
  // per call, as the two branches do.
  auto pick = [&](std::int64_t size) -> std::int64_t {
    if (index < 0) index += size;
    return index >= 0 && index < size ? index : -1;
  };
  if (v.kind() == Value::Kind::List) {
    std::int64_t i = pick(static_cast<std::int64_t>(v.asList().size()));
    return i < 0 ? Value() : v.asList()[static_cast<std::size_t>(i)];
  }
  if (v.kind() == Value::Kind::String) {
    // Texts are indexed by character and not by byte, so a negative index also counts whole
    // characters.
    auto runes = runesOf(v.asString());
    std::int64_t i = pick(static_cast<std::int64_t>(runes.size()));
    return i < 0 ? Value() : character(runes[static_cast<std::size_t>(i)].code);
  }
  return Value();
}

Value endItem(const List& args, bool first) {
  const Value& v = argOr(args, 0);
  if (v.kind() == Value::Kind::List && !v.asList().empty()) return first ? v.asList().front() : v.asList().back();
  if (v.kind() == Value::Kind::String && !v.asString().empty()) {
    std::string_view text = v.asString();
    if (first) return character(decodeRune(text, 0).code);
    Rune last{};
    // The last character is found by walking from the front, since the loop knows a width only
    // after decoding. The body sets last before the step uses its width, so the initial empty
    // value is never used for stepping.
    for (std::size_t i = 0; i < text.size(); i += last.width) last = decodeRune(text, i);
    return character(last.code);
  }
  return Value();
}

Value range(const List& args) {
  std::int64_t start = 0, stop = argInt(args, 0);
  // A single argument is the end, with 0 as the start; with two, the first becomes the start. The
  // end is excluded: range(2, 5) gives 2, 3, 4, and a start at or past the end gives an empty
  // list.
  if (args.size() > 1) {
    start = stop;
    stop = argInt(args, 1);
  }
  List items;
  for (std::int64_t i = start; i < stop && static_cast<std::int64_t>(items.size()) < kMaxRangeItems; ++i)
    items.push_back(Value::integer(i));
  return Value::list(std::move(items));
}

Value roundTo(const List& args) {
  double x = jFloat(argOr(args, 0));
  double scale = std::pow(10.0, jFloat(argOr(args, 1)));
  // Scales, rounds and scales back: 3.14159 with 2 digits becomes 314.159, then 314, then 3.14.
  // Halves go away from zero, so with 0 digits 2.5 gives 3 and -2.5 gives -3. Negative digits
  // round to tens or hundreds.
  return jValue(std::round(x * scale) / scale);
}

Value toInt(const List& args) {
  const Value& v = argOr(args, 0);
  // An integer is returned untouched, because the way through a double would lose digits beyond
  // 2^53.
  if (v.kind() == Value::Kind::Int) return v;
  return Value::integer(truncToInt(jFloat(v)));
}

Value minMax(const List& args, bool smaller) {
  double a = jFloat(argOr(args, 0)), b = jFloat(argOr(args, 1));
  // Tested first, because each comparison with NaN is false and the last line would then simply
  // return b.
  if (std::isnan(a) || std::isnan(b)) return jValue(std::numeric_limits<double>::quiet_NaN());
  // Negative and positive zero compare equal, so the sign bit decides: min prefers the negative
  // zero and max the positive one, in whichever order they were passed.
  if (a == 0 && b == 0) return jValue(std::signbit(a) == smaller ? a : b);
  return jValue(smaller ? (a < b ? a : b) : (a > b ? a : b));
}

Value keys(const List& args) {
  const Value& v = argOr(args, 0);
  List names;
  if (v.kind() == Value::Kind::Map)
    for (const auto& [key, member] : v.asMap()) names.push_back(Value::string(key));  // already in byte order
  return Value::list(std::move(names));
}

Value get(const List& args) {
  Value found = jGet(argOr(args, 0), argStr(args, 1));
  // The fallback replaces only none, whether the key is absent or holds none. A stored 0 or false
  // is returned as found, while the function default goes by truthiness.
  return found.isNone() ? argOr(args, 2) : found;
}

// Returns a reference into v, so v must outlive its use. The empty list is static so that the
// reference to it stays valid after the return. It makes slice, reverse and sort treat anything
// but a list as empty.
const List& itemsOf(const Value& v) {
  static const List kEmpty;
  return v.kind() == Value::Kind::List ? v.asList() : kEmpty;
}

Value slice(const List& args) {
  const List& items = itemsOf(argOr(args, 0));
  auto size = static_cast<std::int64_t>(items.size());
  auto bound = [&](std::size_t i, std::int64_t absent) {
    const Value& v = argOr(args, i);
    if (v.isNone()) return absent;
    // Clamping keeps the iterators below inside the list: with 4 items, an end of 99 becomes 4. A
    // negative bound becomes 0 and does not count from the end, as it does in at.
    return std::clamp<std::int64_t>(truncToInt(jFloat(v)), 0, size);
  };
  std::int64_t from = bound(1, 0), to = bound(2, size);
  // A start behind the end, such as 3 and 1, would form an invalid iterator range, so it gives an
  // empty list.
  if (to < from) return Value::list({});
  return Value::list(List(items.begin() + from, items.begin() + to));
}

Value reverse(const List& args) {
  const List& items = itemsOf(argOr(args, 0));
  return Value::list(List(items.rbegin(), items.rend()));
}

// The comparison "<" of the template language: texts byte by byte, anything else by number form.
bool below(const Value& a, const Value& b) {
  if (a.kind() == Value::Kind::String && b.kind() == Value::Kind::String) return a.asString() < b.asString();
  return jFloat(a) < jFloat(b);
}

// A stable merge sort of its own: "<" over mixed kinds and NaN is no strict weak order, which the
// standard sorts require (they may read out of bounds without one); merging stays in bounds whatever
// the comparison answers.
Value sort(const List& args) {
  // Works on a copy, so the list passed by the template keeps its order.
  List items = itemsOf(argOr(args, 0));
  List buffer(items.size());
  // Each pass merges neighbouring runs of this width into runs twice as long; 5 items need the
  // widths 1, 2 and 4.
  for (std::size_t width = 1; width < items.size(); width *= 2) {
    for (std::size_t left = 0; left < items.size(); left += 2 * width) {
      // Both ends are capped for the incomplete runs at the end. With 5 items, width 2 and left 4,
      // mid and right are both 5, and the single item is just copied over.
      std::size_t mid = std::min(left + width, items.size()), right = std::min(left + 2 * width, items.size());
      // In the merge below the right item goes first only if it is strictly below the left one; on
      // a tie the left one wins, which keeps equal items in their order.
      std::size_t i = left, j = mid, out = left;
      while (i < mid && j < right) buffer[out++] = below(items[j], items[i]) ? items[j++] : items[i++];
      while (i < mid) buffer[out++] = items[i++];
      while (j < right) buffer[out++] = items[j++];
    }
    // The pass has written each position of the buffer, so after the swap items holds the complete
    // result and the old contents can be overwritten.
    items.swap(buffer);
  }
  return Value::list(std::move(items));
}

}  // namespace

void registerUtilityFunctions() {
  constexpr std::string_view U = "Utility";
  // Draws from 0 to 2^30 - 1, so the result is never negative and a remainder taken from it is not
  // either.
  deco(U, "random", "", "number",
       never([](const List&) { return Value::integer(static_cast<std::int64_t>(randomBelow(1u << 30))); }),
       "A random whole number (use random % n).", "{% set i = random % 3 %}");
  deco(U, "random_range", "min, max", "number",
       never([](const List& a) { return Value::integer(randomInRange(argInt(a, 0), argInt(a, 1))); }),
       "Random whole number in [min, max].");
  deco(U, "random_choice", "list", "any", never(randomChoice), "A random element.");
  deco(U, "at", "list, index", "any", never(at), "Element at index (negative counts from the end).");
  deco(U, "first", "list", "any", never([](const List& a) { return endItem(a, true); }));
  deco(U, "last", "list", "any", never([](const List& a) { return endItem(a, false); }));
  deco(U, "range", "n | start, end", "list", never(range));
  // Returns the chosen argument itself, with its kind unchanged.
  deco(U, "default", "value, fallback", "any",
       never([](const List& a) { return jTruthy(argOr(a, 0)) ? argOr(a, 0) : argOr(a, 1); }),
       "fallback when value is empty.", "{{ name | default(\"someone\") }}");
  deco(U, "round", "number, digits?", "number", never(roundTo));
  deco(U, "int", "value", "number", never(toInt));
  deco(U, "float", "value", "number", never([](const List& a) { return jValue(jFloat(argOr(a, 0))); }));
  deco(U, "abs", "number", "number", never([](const List& a) { return jValue(std::fabs(jFloat(argOr(a, 0)))); }));
  deco(U, "min", "a, b", "number", never([](const List& a) { return minMax(a, true); }));
  deco(U, "max", "a, b", "number", never([](const List& a) { return minMax(a, false); }));
  deco(U, "keys", "object", "list", never(keys));
  deco(U, "get", "object, key, fallback?", "any", never(get));
  deco(U, "slice", "list, start, end?", "list", never(slice));
  deco(U, "reverse", "list", "list", never(reverse));
  deco(U, "sort", "list", "list", never(sort));
  // Tests for none only, so an argument that is missing and one that holds none look the same,
  // while an empty text counts as defined.
  deco(U, "is_defined", "value", "bool", never([](const List& a) { return Value::boolean(!argOr(a, 0).isNone()); }));
  deco(U, "is_none", "value", "bool", never([](const List& a) { return Value::boolean(argOr(a, 0).isNone()); }));
  deco(U, "is_number", "value", "bool", never([](const List& a) { return Value::boolean(argOr(a, 0).isNumber()); }));
  deco(U, "is_string", "value", "bool",
       never([](const List& a) { return Value::boolean(argOr(a, 0).kind() == Value::Kind::String); }));
  deco(U, "is_empty", "value", "bool", never([](const List& a) { return Value::boolean(!jTruthy(argOr(a, 0))); }));
  // The lookup happens when a template calls it, so the answer does not depend on what was
  // registered before this line.
  deco(U, "exists", "name", "bool", never([](const List& a) { return Value::boolean(decoratorExists(argStr(a, 0))); }),
       "Inja's exists(): a decorator with that name exists.");
}

}  // namespace corvane::templates
