#pragma once
// The small YAML dialect of the user-editable behaviour files (trigger files, action files): block
// mappings and sequences, flow lists and maps on one line, quoted and plain scalars, literal and folded
// blocks, comments and "---" documents. No anchors, aliases, tags, multi-line plain scalars or compact
// nested sequences. The reader gives generic values as JSON (objects with their keys in byte order); the
// writer turns JSON (a record through its field table, keys in declared order) into text the reader
// reads back. Pure functions, any thread.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/base/jsonfields.h"

namespace corvane::events {

// Nesting deeper than this is refused, so that hostile text cannot exhaust the stack.
inline constexpr int kYamlDepthLimit = 100;
// A map or list used as a flow key is keyed by its JSON text, whose escapes double at every level: a key
// text longer than this is refused, so nested keys cannot grow without end.
inline constexpr std::size_t kYamlKeyLimit = 4096;

// The generic value of a text: null without a document, the document, or the list of documents.
Result<Json> yamlParse(std::string_view text);

// Parses text and fills target as the JSON reader would from the parsed value (exact key, else one that
// differs in case; unknown keys ignored; a value of the wrong kind is an error). An empty text leaves
// the target unchanged.
template <class T>
Result<void> yamlDecode(std::string_view text, T& target) {
  Json value = TRY(yamlParse(text));
  if (value.is_null()) return {};
  return decodeInto(value, target);
}

// The YAML text of a generic value; object keys come out in the order the object holds them.
std::string yamlEncode(const Json& value);
// The YAML text of a record (its JSON form: declared order, empty fields left out where marked).
template <JsonRecord T>
std::string yamlEncode(const T& record) {
  return yamlEncode(toJson(record));
}

// The text as a scalar: unchanged when it reads back as the same string, else double-quoted.
std::string yamlQuote(std::string_view text);
// The value of an unquoted scalar: null, a boolean, an integer, a float, or the text itself.
Json plainScalar(std::string_view text);
// The same value with the keys of every object in byte order (how a generic map is written).
Json sortedKeys(const Json& value);

}  // namespace corvane::events
