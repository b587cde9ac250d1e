// The catalogue's category "String": general functions on texts and values. None of them fails on bad
// or missing arguments; the few that can make a text much longer than their input refuse a result
// beyond the renderer's value limit, as the renderer's own operators do.
#include <fmt/format.h>

#include "program/templates/decorators.h"
#include "program/templates/function_args.h"
#include "program/templates/unicode_case.h"

namespace corvane::templates {

namespace {

// The one error that join, replace and split return. They compare with "greater than", so a result
// of exactly the limit is still accepted.
std::unexpected<Error> tooLarge() {
  return fail(fmt::format("a value grows too large (over {} bytes)", kMaxValueWeight));
}

std::int64_t characterCount(std::string_view text) {
  std::int64_t count = 0;
  // Steps by the width of each decoded character, so a letter stored in two bytes counts once. The
  // loop ends only because a decoded character has a width of at least one byte, a rule the other
  // character loops rely on too.
  for (std::size_t at = 0; at < text.size(); at += decodeRune(text, at).width) ++count;
  return count;
}

// Counts characters for a text and entries for a list or map. Any other kind, numbers and none
// included, gives 0 instead of an error.
Value length(const List& args) {
  const Value& v = argOr(args, 0);
  switch (v.kind()) {
    case Value::Kind::String: return Value::integer(characterCount(v.asString()));
    case Value::Kind::List: return Value::integer(static_cast<std::int64_t>(v.asList().size()));
    case Value::Kind::Map: return Value::integer(static_cast<std::int64_t>(v.asMap().size()));
    default: return Value::integer(0);
  }
}

Result<Value> join(const List& args) {
  const Value& items = argOr(args, 0);
  if (items.kind() != Value::Kind::List) return Value::string("");
  // The default separator applies only when no second argument was passed. An empty text passed on
  // purpose is kept and joins the items without a gap.
  std::string separator = args.size() > 1 ? jString(args[1]) : ", ";
  std::string out;
  bool first = true;
  for (const Value& item : items.asList()) {
    // A flag is used rather than a test for empty output, because the first item may itself be
    // empty: the list "", "a" must give ", a" and not "a".
    if (!first) out += separator;
    first = false;
    appendString(out, item);
    // Checked after each item, so a long list stops soon after it passes the limit instead of
    // building the whole text first.
    if (out.size() > kMaxValueWeight) return tooLarge();
  }
  return Value::string(std::move(out));
}

std::string capitalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    Rune rune = decodeRune(text, at);
    // The offset is 0 only for the first character; all later ones are lowered, so "hELLO wORLD"
    // becomes "Hello world". A leading space counts as the first character, and the word after it
    // then stays in lower case.
    appendRune(out, at == 0 ? upperRune(rune.code) : lowerRune(rune.code));
    at += rune.width;
  }
  return out;
}

// Rebuilds the text word by word: runs of spaces shrink to one, and those at the ends disappear.
// Only the first character of a word is changed, so "  the  dARK fox" becomes "The DARK Fox",
// unlike capitalize, which lowers the rest.
std::string title(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    Rune rune = decodeRune(text, at);
    if (isSpaceRune(rune.code)) {
      at += rune.width;
      continue;
    }
    // The space is written before a word and not after it, so trailing spaces in the input leave
    // nothing behind.
    if (!out.empty()) out += ' ';
    appendRune(out, upperRune(rune.code));
    at += rune.width;
    std::size_t start = at;
    while (at < text.size()) {
      Rune next = decodeRune(text, at);
      if (isSpaceRune(next.code)) break;
      at += next.width;
    }
    out.append(text.substr(start, at - start));
  }
  return out;
}

Value contains(const List& args) {
  const Value& container = argOr(args, 0);
  // Texts are compared in lower case on both sides, and an empty needle is found in any text.
  // Other containers go to jContains with the value unchanged, without this lowering.
  if (container.kind() == Value::Kind::String) {
    std::string haystack = mapRunes(container.asString(), lowerRune);
    std::string needle = mapRunes(argStr(args, 1), lowerRune);
    return Value::boolean(haystack.find(needle) != std::string::npos);
  }
  return Value::boolean(jContains(container, argOr(args, 1)));
}

Result<Value> replace(const List& args) {
  std::string text = argStr(args, 0);
  std::string old = argStr(args, 1);
  std::string replacement = argStr(args, 2);
  std::string out;
  // An empty search text needs its own branch: in the loop below it would be found at the same
  // place each time and the position would never advance. Here "ab" with "-" gives "-a-b-".
  if (old.empty()) {
    // The new text before every character and once more at the end.
    std::size_t characters = static_cast<std::size_t>(characterCount(text));
    // The division replaces a product that could overflow, and the size test before it prevents
    // dividing by zero. For 3 one-byte characters and a 2-byte replacement, 4 insertions add 8
    // bytes, so 4 is compared with half of what the limit leaves after the 3 bytes.
    if (replacement.size() > 0 && (characters + 1) > (kMaxValueWeight - text.size()) / replacement.size())
      return tooLarge();
    out.reserve(text.size() + (characters + 1) * replacement.size());
    for (std::size_t at = 0; at < text.size();) {
      std::size_t width = decodeRune(text, at).width;
      out += replacement;
      out.append(text, at, width);
      at += width;
    }
    out += replacement;
    return Value::string(std::move(out));
  }
  std::size_t at = 0;
  // Goes from left to right and continues behind each match, so matches do not overlap and
  // inserted text is not searched again: "aaa" with "aa" replaced by "b" gives "ba".
  for (;;) {
    std::size_t found = text.find(old, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at);
    out += replacement;
    if (out.size() > kMaxValueWeight) return tooLarge();
    at = found + old.size();
  }
  out.append(text, at, std::string::npos);
  return Value::string(std::move(out));
}

Result<Value> split(const List& args) {
  std::string text = argStr(args, 0);
  std::string separator = argStr(args, 1);
  List pieces;
  // Starts at 1 for the list itself, and each piece adds 1 plus its bytes: splitting "a,b" at the
  // comma weighs 1 + 2 + 2 = 5. The fixed 1 per piece makes many empty pieces count as well.
  std::size_t weight = 1;
  auto add = [&](std::string piece) {
    weight += 1 + piece.size();
    pieces.push_back(Value::string(std::move(piece)));
    return weight <= kMaxValueWeight;
  };
  // Without a separator the text falls apart into its characters, and an empty text gives an empty
  // list.
  if (separator.empty()) {
    for (std::size_t at = 0; at < text.size();) {
      Rune rune = decodeRune(text, at);
      std::string character;
      appendRune(character, rune.code);
      if (!add(std::move(character))) return tooLarge();
      at += rune.width;
    }
    return Value::list(std::move(pieces));
  }
  std::size_t at = 0;
  for (;;) {
    std::size_t found = text.find(separator, at);
    if (found == std::string::npos) break;
    if (!add(text.substr(at, found - at))) return tooLarge();
    at = found + separator.size();
  }
  // The remainder is added even when it is empty, so "a," gives "a" and "", and an empty text with
  // a separator gives a list with one empty text.
  if (!add(text.substr(at))) return tooLarge();
  return Value::list(std::move(pieces));
}

Value json(const List& args) {
  std::string out;
  // On failure the text written so far is dropped, so a template gets either complete JSON or an
  // empty text.
  if (!appendJson(out, argOr(args, 0))) return Value::string("");
  return Value::string(std::move(out));
}

}  // namespace

// Functions that return a plain Value are wrapped in never; join, replace and split return a
// Result, since they can fail on size, and are passed without it.
void registerStringFunctions() {
  constexpr std::string_view S = "String";
  deco(S, "length", "value", "number", never(length), "Length of a string or list.", "{{ length(items) }}");
  deco(S, "join", "list, separator?", "string", join, "Join a list into text.", "{{ join(names, \", \") }}");
  deco(S, "lower", "text", "string",
       never([](const List& a) { return Value::string(mapRunes(argStr(a, 0), lowerRune)); }), "Lowercase.");
  deco(S, "upper", "text", "string",
       never([](const List& a) { return Value::string(mapRunes(argStr(a, 0), upperRune)); }), "Uppercase.");
  deco(S, "trim", "text", "string",
       never([](const List& a) { return Value::string(std::string(trimSpaceRunes(argStr(a, 0)))); }), "Trim spaces.");
  deco(S, "capitalize", "text", "string", never([](const List& a) { return Value::string(capitalize(argStr(a, 0))); }),
       "First letter uppercase.");
  deco(S, "title", "text", "string", never([](const List& a) { return Value::string(title(argStr(a, 0))); }),
       "Title Case.");
  // Turns the argument into text first and reads the number from that, whereas float in the
  // utility category converts the value directly.
  deco(S, "to_number", "text", "number",
       never([](const List& a) { return jValue(jFloat(Value::string(argStr(a, 0)))); }), "Text to a number.");
  deco(S, "contains", "text|list, value", "bool", never(contains), "Text contains text, or list contains value.");
  // Compares the bytes as they are, so unlike contains this test and ends_with depend on upper and
  // lower case.
  deco(S, "starts_with", "text, prefix", "bool",
       never([](const List& a) { return Value::boolean(argStr(a, 0).starts_with(argStr(a, 1))); }));
  deco(S, "ends_with", "text, suffix", "bool",
       never([](const List& a) { return Value::boolean(argStr(a, 0).ends_with(argStr(a, 1))); }));
  deco(S, "replace", "text, old, new", "string", replace);
  deco(S, "split", "text, separator", "list", split);
  deco(S, "is_array", "value", "bool",
       never([](const List& a) { return Value::boolean(argOr(a, 0).kind() == Value::Kind::List); }));
  deco(S, "string", "value", "string", never([](const List& a) { return Value::string(argStr(a, 0)); }));
  deco(S, "json", "value", "string", never(json), "JSON text of a value.");
}

}  // namespace corvane::templates
