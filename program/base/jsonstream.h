#pragma once
// Records straight to and from JSON text through their field tables, without a document tree in
// between: what the stores (NPCs, configuration, chains, mods) and the snapshot line use, since a tree of
// thousands of people costs more to build and destroy than the records themselves.
//
// Reading follows the tree decoder of jsonfields.h rule for rule (the same number rule, the same first
// type error, lists replaced, maps merged, null clearing). Where a text names one field twice, or a store
// text names a field only in another case, the answer depends on how a tree orders its keys; such a text
// is decoded again through the tree (decodeJson and decodeLine do that), so both give the same record.
// Writing gives the same bytes as toJson followed by dumpJson, in the style asked for.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/base/jsonreader.h"
#include "program/base/jsonwriter.h"

namespace corvane {

// A type written as a JSON string of its own (times): jsonText(value) and readJsonText(text, value),
// found by argument-dependent lookup, spare it the tree that to_json/from_json would need.
template <class T>
concept JsonTextValue = requires(const T& value, T& target, std::string_view text) {
  { jsonText(value) } -> std::convertible_to<std::string_view>;
  { readJsonText(text, target) } -> std::same_as<bool>;
};

// One whose text never needs an escape may be written in place: putJsonText(value, p) writes at most
// jsonTextMost(value) bytes at p and answers how many.
template <class T>
concept JsonTextInPlace = JsonTextValue<T> && requires(const T& value, char* p) {
  { putJsonText(value, p) } -> std::same_as<std::size_t>;
  { jsonTextMost(value) } -> std::convertible_to<std::size_t>;
};

template <class T>
void writeJson(JsonWriter& w, const T& value);

template <KeyMatch K = KeyMatch::ExactThenFolded, class T>
void readJson(JsonReader& r, T& value, std::string& error, std::string_view key = "value");

// Builds a document tree of the next value (depth-limited by the reader).
template <JsonDom J>
bool readTree(JsonReader& r, J& out);

namespace jsondetail {

template <class T>
struct IsStdArray : std::false_type {};
template <class E, std::size_t N>
struct IsStdArray<std::array<E, N>> : std::true_type {};

// A value whose bytes live in a block of their own (a stored text) and that can ask for that block ahead.
template <class T>
concept Prefetchable = requires(const T& value) {
  value.prefetch();
};

template <class T>
constexpr bool pointsAway() {
  if constexpr (Prefetchable<T>) {
    return true;
  } else if constexpr (JsonRecord<T>) {
    return std::apply(
        [](const auto&... chunk) {
          return (std::apply(
                      [](const auto&... f) {
                        return (Prefetchable<std::remove_cvref_t<decltype(std::declval<T>().*(f.member))>> || ...);
                      },
                      chunk) ||
                  ...);
        },
        chunksOf<RecordTable<T>>());
  } else {
    return false;
  }
}

// Asks for the blocks of value's stored texts (its own, or its record fields').
template <class T>
void prefetch(const T& value) {
  if constexpr (Prefetchable<T>) {
    value.prefetch();
  } else {
    static constexpr auto chunks = chunksOf<RecordTable<T>>();
    std::apply(
        [&](const auto&... chunk) {
          (std::apply(
               [&](const auto&... f) {
                 auto one = [&](const auto& member) {
                   if constexpr (Prefetchable<std::remove_cvref_t<decltype(member)>>) member.prefetch();
                 };
                 (one(value.*(f.member)), ...);
               },
               chunk),
           ...);
        },
        chunks);
  }
}

template <class T, class F>
void writeField(JsonWriter& w, const T& value, const F& f) {
  const auto& member = value.*(f.member);
  using M = std::remove_cvref_t<decltype(member)>;
  if (f.omit == Omit::Empty && isEmpty(member)) return;
  w.plainKey(f.key);
  if constexpr (IsVector<M>::value) {
    if (w.style().emptyListsAsNull && member.empty()) return w.null();
  }
  writeJson(w, member);
}

template <KeyMatch K, class T, class Table, std::size_t C, std::size_t I>
void readField(JsonReader& r, T& value, std::string& error) {
  constexpr auto f = std::get<I>(std::get<C>(chunksOf<Table>()));
  readJson<K>(r, value.*(f.member), error, f.key);
}

template <class T>
using FieldReader = void (*)(JsonReader&, T&, std::string&);

template <KeyMatch K, class T, class Table, std::size_t C, std::size_t... I>
constexpr auto chunkReaders(std::index_sequence<I...>) {
  return std::array<FieldReader<T>, sizeof...(I)>{&readField<K, T, Table, C, I>...};
}

template <KeyMatch K, class T, class Table, std::size_t... C>
constexpr auto fieldReaders(std::index_sequence<C...>) {
  return joinArrays(chunkReaders<K, T, Table, C>(
      std::make_index_sequence<std::tuple_size_v<std::tuple_element_t<C, ChunksOf<Table>>>>{})...);
}

// Equal bytes, compared in place: keys are a few bytes long.
constexpr bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// A table's keys of up to eight bytes as words (the bytes past the key zeroed), so a key read from
// the text is checked against the guess in one compare; 0 for a longer key.
template <class Table>
constexpr auto keyWords() {
  constexpr auto keys = fieldKeys<Table>();
  std::array<std::uint64_t, keys.size()> words{};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].size() > 8) continue;
    for (std::size_t b = 0; b < keys[i].size(); ++b)
      words[i] |= std::uint64_t{static_cast<unsigned char>(keys[i][b])} << (8 * b);
  }
  return words;
}

// The tree a decoder of this key policy reads: the game link's plain one, the stores' ordered one.
template <KeyMatch K>
using TreeOf = std::conditional_t<K == KeyMatch::Folded, LineJson, Json>;

// A list of each kind given back by a game-link reader (giveBackList), per thread: its room and the
// text buffers of its records serve the next list of that kind, so a line many times a second does not
// allocate them all again.
template <class T>
T& spareList() {
  static thread_local T spare;
  return spare;
}

// Sets e back to what a new one holds. A copy of a new one, assigned member by member, leaves each
// text empty in the buffer it had.
template <class E>
void resetKeepingRoom(E& e) {
  if constexpr (std::is_copy_assignable_v<E>) {
    static const E fresh{};
    e = fresh;
  } else {
    e = E{};
  }
}

// Stops a streaming decode that cannot answer as the tree would; the caller decodes the tree instead.
inline void conflict(JsonReader& r) {
  r.markConflict();
  r.fail("a field named twice, or in another case");
}

// Calls visit(key, value) for each entry of a map in ascending byte order of the keys: a std::map as it
// stands, any other map sorted first. The writer and the fingerprint (jsonfingerprint.h) both walk maps
// this way, so that they see the entries in one order.
template <class M, class Visit>
void forEachByKey(const M& map, Visit&& visit) {
  if constexpr (std::is_same_v<M, std::map<std::string, typename M::mapped_type>>) {
    for (const auto& [k, v] : map) visit(std::string_view(k), v);
  } else {
    std::vector<std::pair<std::string_view, const typename M::mapped_type*>> sorted;
    sorted.reserve(map.size());
    for (const auto& [k, v] : map) sorted.emplace_back(k, &v);
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [k, v] : sorted) visit(k, *v);
  }
}

}  // namespace jsondetail

// Writes the members of value that Table lists, as one object.
template <class Table, class T>
void writeFields(JsonWriter& w, const T& value) {
  static_assert(std::ranges::all_of(jsondetail::fieldKeys<Table>(), plainJsonKey), "a key that needs an escape");
  // A constant, so that each key's bytes and length are known where it is written.
  static constexpr auto chunks = jsondetail::chunksOf<Table>();
  w.beginObject();
  std::apply(
      [&](const auto&... chunk) {
        (std::apply([&](const auto&... f) { (jsondetail::writeField(w, value, f), ...); }, chunk), ...);
      },
      chunks);
  w.endObject();
}

// Reads one object into the members of value that Table lists; the streaming twin of decodeFields.
// Errors keep the tree decoder's order: the first field of the table (stores) or the first key in
// byte order (the game link, whose tree sorts its keys).
template <KeyMatch K, class Table, class T>
void readFields(JsonReader& r, T& value, std::string& error) {
  using namespace jsondetail;
  static_assert(keysDistinctIgnoringCase<Table>(), "two keys of this table differ in case only");
  static constexpr auto readers =
      fieldReaders<K, T, Table>(std::make_index_sequence<std::tuple_size_v<ChunksOf<Table>>>{});
  static constexpr auto keys = fieldKeys<Table>();
  static constexpr auto words = keyWords<Table>();
  const KeyIndex& index = keyIndexOf<Table>();
  if (!r.beginObject()) return;
  // Texts of one kind list their keys in the same order time after time: each thread remembers which
  // field followed which, and checks that guess before it looks the key up.
  static thread_local auto following = [] {
    std::array<std::uint32_t, keys.size() + 1> next;
    next.fill(KeyIndex::kNone);
    return next;
  }();
  std::array<bool, keys.size()> seen{};
  std::size_t firstField = keys.size();
  std::string firstError, firstKey, fieldError, escapedKey;
  std::string_view key;
  std::uint32_t previous = keys.size();  // the slot of "before the first key"
  for (;;) {
    std::uint32_t i = following[previous];
    bool matched = false;
    if (!(i != KeyIndex::kNone ? r.nextMember(key, keys[i], words[i], matched) : r.nextMember(key))) break;
    if (!matched && (i == KeyIndex::kNone || !sameText(key, keys[i]))) {
      i = index.find(key);
      if (i == KeyIndex::kNone) {
        r.skipValue();
        continue;
      }
      following[previous] = i;
    }
    previous = i;
    if (seen[i] || (K == KeyMatch::ExactThenFolded && !matched && !sameText(key, keys[i]))) return conflict(r);
    seen[i] = true;
    fieldError.clear();
    if constexpr (K == KeyMatch::Folded) {
      // A key with escapes lives in the reader's scratch text, which the value read next may reuse.
      if (!r.inText(key)) escapedKey = key, key = escapedKey;
      readers[i](r, value, fieldError);
      if (!fieldError.empty() && (firstError.empty() || key < firstKey)) {
        firstKey = key;
        firstError = fieldError;
      }
    } else {
      readers[i](r, value, fieldError);
      if (!fieldError.empty() && i < firstField) {
        firstField = i;
        firstError = fieldError;
      }
    }
  }
  if (!firstError.empty() && error.empty()) error = std::move(firstError);
}

template <class T>
void writeJson(JsonWriter& w, const T& value) {
  using namespace jsondetail;
  if constexpr (JsonRecord<T>) {
    writeFields<RecordTable<T>>(w, value);
  } else if constexpr (IsVector<T>::value || IsStdArray<T>::value) {
    w.beginArray();
    if constexpr (pointsAway<typename T::value_type>()) {
      // The texts of a list's elements lie all over the heap (a store's conversation lines, its
      // memories): each element's are asked for a few elements ahead, so the writer need not wait for them.
      constexpr std::size_t kAhead = 4;
      const std::size_t size = value.size();
      for (std::size_t i = 0; i < size; ++i) {
        if (i + kAhead < size) jsondetail::prefetch(value[i + kAhead]);
        writeJson(w, value[i]);
      }
    } else {
      for (const auto& e : value) writeJson(w, e);
    }
    w.endArray();
  } else if constexpr (IsMap<T>::value) {
    w.beginObject();
    forEachByKey(value, [&](std::string_view k, const auto& v) {
      w.key(k);
      writeJson(w, v);
    });
    w.endObject();
  } else if constexpr (IsOptional<T>::value) {
    if (value) writeJson(w, *value);
    else w.null();
  } else if constexpr (JsonDom<T>) {
    w.tree(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    w.unsignedInteger(value);
  } else if constexpr (std::is_integral_v<T>) {
    w.integer(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    w.number(static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.string(value);
  } else if constexpr (JsonTextInPlace<T>) {
    w.plainStringWith(jsonTextMost(value), [&](char* p) { return putJsonText(value, p); });
  } else if constexpr (JsonTextValue<T>) {
    w.string(std::string_view(jsonText(value)));
  } else {
    w.tree(Json(value));
  }
}

template <KeyMatch K, class T>
void readJson(JsonReader& r, T& value, std::string& error, std::string_view key) {
  using namespace jsondetail;
  // A plain true or false where the reader stands needs no look at what kind comes.
  if constexpr (std::is_same_v<T, bool>) {
    if (r.readPlainBoolean(value)) return;
  }
  const JsonKind kind = r.peek();
  if (kind == JsonKind::Invalid) return;
  auto note = [&](std::string_view want) {
    if (error.empty()) error = typeError(key, jsonKindName(kind), want);
  };
  auto wrongType = [&](std::string_view want) {
    r.skipValue();
    note(want);
  };
  if constexpr (JsonRecord<T>) {
    if (kind == JsonKind::Null) return void(r.readNull());
    if (kind != JsonKind::Object) return wrongType("object");
    readFields<K, RecordTable<T>>(r, value, error);
  } else if constexpr (IsVector<T>::value) {
    if (kind == JsonKind::Null) return r.readNull(), value.clear();
    if (kind != JsonKind::Array) return wrongType("array");
    T out;
    r.beginArray();
    if constexpr (K == KeyMatch::Folded) {
      // Game-link lines come many times a second with lists of much the same length each time, and
      // are dropped soon: a list starts with the room the last one of its kind needed, and one given
      // back (giveBackList) brings its elements, each set back to new before it is read into.
      static thread_local std::size_t lastSize = 0;
      out.swap(spareList<T>());
      out.reserve(std::min<std::size_t>(lastSize, 256));
      std::size_t n = 0;
      while (r.nextElement()) {
        if (n < out.size()) resetKeepingRoom(out[n]);
        else out.emplace_back();
        readJson<K>(r, out[n++], error, key);
      }
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(n), out.end());
      lastSize = n;
    } else {
      while (r.nextElement()) readJson<K>(r, out.emplace_back(), error, key);
    }
    value = std::move(out);
  } else if constexpr (IsMap<T>::value) {
    if (kind == JsonKind::Null) return r.readNull(), value.clear();
    if (kind != JsonKind::Object) return wrongType("object");
    r.beginObject();
    std::string firstError, firstKey;
    std::string_view k;
    while (r.nextMember(k)) {
      std::string name(k);
      typename T::mapped_type v{};
      std::string entryError;
      readJson<K>(r, v, entryError, name);
      // The game link's tree sorts its keys, the stores' keeps the text's order.
      if (!entryError.empty() && (firstError.empty() || (K == KeyMatch::Folded && name < firstKey))) {
        firstKey = name;
        firstError = std::move(entryError);
      }
      value.insert_or_assign(std::move(name), std::move(v));
    }
    if (!firstError.empty() && error.empty()) error = std::move(firstError);
  } else if constexpr (IsOptional<T>::value) {
    if (kind == JsonKind::Null) return r.readNull(), value.reset();
    if (!value) value.emplace();
    readJson<K>(r, *value, error, key);
  } else if constexpr (JsonDom<T>) {
    // Built as the policy's own tree, whose key order (sorted, or as written) the value then keeps.
    TreeOf<K> tree;
    if (!readTree(r, tree)) return;
    if constexpr (std::is_same_v<T, TreeOf<K>>) value = std::move(tree);
    else value = T(tree);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (kind == JsonKind::Null) return void(r.readNull());
    if (kind != JsonKind::Boolean) return wrongType("boolean");
    r.readBoolean(value);
  } else if constexpr (std::is_integral_v<T>) {
    if (kind == JsonKind::Null) return void(r.readNull());
    if (kind != JsonKind::Number) return wrongType("number");
    JsonNumber n;
    if (!r.readNumber(n)) return;
    // The usual whole number needs none of the range rule's other cases.
    if (n.form == JsonNumber::Form::Unsigned && n.u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      value = static_cast<T>(n.u);
    else if (auto problem = numberInto(n, value); !problem.empty()) note(problem);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (kind == JsonKind::Null) return void(r.readNull());
    if (kind != JsonKind::Number) return wrongType("number");
    JsonNumber n;
    if (r.readNumber(n)) value = static_cast<T>(asDouble(n));
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (kind == JsonKind::Null) return void(r.readNull());
    if (kind != JsonKind::String) return wrongType("string");
    r.readString(value);
  } else {
    if constexpr (JsonTextValue<T>) {
      if (kind == JsonKind::String) {
        std::string_view text;
        if (r.readString(text) && !readJsonText(text, value)) note("value");
        return;
      }
    }
    TreeOf<K> tree;
    if (!readTree(r, tree)) return;
    try {
      tree.get_to(value);
    } catch (const std::exception&) {
      note("value");
    }
  }
}

template <JsonDom J>
bool readTree(JsonReader& r, J& out) {
  // Recursion is bounded by the reader's nesting limit.
  switch (r.peek()) {
    case JsonKind::Null: out = nullptr; return r.readNull();
    case JsonKind::Boolean: {
      bool b = false;
      if (!r.readBoolean(b)) return false;
      out = b;
      return true;
    }
    case JsonKind::Number: {
      JsonNumber n;
      if (!r.readNumber(n)) return false;
      if (n.form == JsonNumber::Form::Unsigned) out = n.u;
      else if (n.form == JsonNumber::Form::Integer) out = n.i;
      else out = n.d;
      return true;
    }
    case JsonKind::String: {
      std::string s;
      if (!r.readString(s)) return false;
      out = std::move(s);
      return true;
    }
    case JsonKind::Array: {
      out = J::array();
      if (!r.beginArray()) return false;
      while (r.nextElement()) {
        J e;
        if (!readTree(r, e)) return false;
        out.push_back(std::move(e));
      }
      return !r.failed();
    }
    case JsonKind::Object: {
      out = J::object();
      if (!r.beginObject()) return false;
      std::string_view k;
      while (r.nextMember(k)) {
        std::string name(k);
        J e;
        if (!readTree(r, e)) return false;
        out[std::move(name)] = std::move(e);  // a repeated key keeps its place and takes the last value
      }
      return !r.failed();
    }
    case JsonKind::Invalid: break;
  }
  return false;
}

// Hands a list back for the next game-link list of its kind read on this thread (see spareList); one
// far longer than such lists are is dropped instead.
template <class T>
void giveBackList(T&& list) {
  static_assert(jsondetail::IsVector<std::remove_cvref_t<T>>::value);
  if (list.capacity() <= 256) jsondetail::spareList<std::remove_cvref_t<T>>() = std::move(list);
}

// The JSON text of value, in the given style; an error when a number cannot be written (Go numbers).
template <class T>
Result<std::string> encodeJson(const T& value, JsonStyle style = {}) {
  std::string out;
  JsonWriter w(out, style);
  writeJson(w, value);
  if (!w.ok()) return fail("a value JSON cannot hold");
  return out;
}

// Decodes the text (one JSON value, nothing after it) onto value, as parseJsonText and decodeInto
// would: a syntax error (value unchanged), or the first type error (the other fields still decoded).
template <KeyMatch K = KeyMatch::ExactThenFolded, class T>
Result<void> decodeJson(std::string_view text, T& value) {
  T work = value;
  JsonReader r(text);
  std::string error;
  readJson<K>(r, work, error);
  r.finish();
  if (r.conflict()) {
    auto tree = parseJsonText(text);
    if (!tree) return std::unexpected(tree.error());
    work = value;
    error.clear();
    fromJson<K>(*tree, work, error);
  } else if (r.failed()) {
    return fail(r.error());
  }
  value = std::move(work);
  if (!error.empty()) return fail(error);
  return {};
}

// Decodes one game-link line into a fresh record with the game link's rules (keys in any case): a
// syntax error, notObject for a value that is not an object, or the first type error.
template <class T>
Result<T> decodeLine(std::string_view line, std::string_view notObject = "not a JSON object") {
  T value{};
  JsonReader r(line);
  if (r.peek() != JsonKind::Object) {
    if (!r.failed() && r.skipValue() && r.finish()) return fail(std::string(notObject));
    return fail(r.error());
  }
  std::string error;
  readJson<KeyMatch::Folded>(r, value, error);
  r.finish();
  if (r.conflict()) {
    LineJson tree = parseJsonLine(line);
    if (tree.is_discarded()) return fail("not JSON");
    value = T{};
    error.clear();
    fromJson<KeyMatch::Folded>(tree, value, error);
  } else if (r.failed()) {
    return fail(r.error());
  }
  if (!error.empty()) return fail(error);
  return value;
}

}  // namespace corvane
