#pragma once
// Records to and from JSON through one field table per record. A record declares
//
//   static constexpr auto jsonFields() {
//     return std::tuple{field("id", &FeedItem::ID), field("who", &FeedItem::Who, Omit::Empty)};
//   }
//
// and toJson/fromJson drive both directions from it: keys in declared order; Omit::Empty leaves out
// false, 0, "", empty lists and maps, absent optionals and the zero time. Decoding works onto an
// existing value, so what the JSON lacks keeps its default; a list is replaced, a map merged entry by
// entry, and null clears lists, maps and optionals. A value of the wrong type is skipped and reported
// (the first such error), and the other fields are still decoded. A whole number written as a float
// (1.0) decodes into an integer field: older files hold such numbers.
//
// How keys match is the caller's choice (KeyMatch): the stores take the exact key and, failing that,
// one that differs in ASCII case only; the game link takes every key that matches ignoring case, in
// the order the DOM holds them. Either way a record's keys are looked up in a table built once per
// record. Decoding reads either DOM: the stores' ordered_json or the game link's plain json. The
// stores and the snapshot line skip the DOM and go between text and records (jsonstream.h), with
// the same rules; every parse of outside text stops at kJsonDepthLimit levels of nesting.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "program/base/jsonreader.h"

namespace corvane {

using Json = nlohmann::ordered_json;
// The DOM the game link parses lines into (plain maps: faster to build than ordered objects).
using LineJson = nlohmann::json;

template <class J>
concept JsonDom = nlohmann::detail::is_basic_json<J>::value;

enum class Omit { Never, Empty };

enum class KeyMatch {
  ExactThenFolded,  // per field: the exact key, else the first key equal to it ignoring ASCII case
  Folded,           // every key equal to a field's ignoring ASCII case, in the DOM's order
};

template <class T, class M>
struct Field {
  std::string_view key;
  M T::*member;
  Omit omit;
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*member, Omit omit = Omit::Never) {
  return {key, member, omit};
}

template <class T>
concept JsonRecord = requires {
  T::jsonFields();
};

namespace jsondetail {

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class E, class C, class A>
struct IsMap<std::map<std::string, E, C, A>> : std::true_type {};
template <class E, class H, class Q, class A>
struct IsMap<std::unordered_map<std::string, E, H, Q, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class E>
struct IsOptional<std::optional<E>> : std::true_type {};
template <class T>
struct IsField : std::false_type {};
template <class T, class M>
struct IsField<Field<T, M>> : std::true_type {};

constexpr char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

constexpr bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && foldAscii(a[i]) != foldAscii(b[i])) return false;
  return true;
}

std::string typeError(std::string_view key, std::string_view typeName, std::string_view want);

template <class M>
bool isEmpty(const M& value) {
  if constexpr (std::is_same_v<M, bool>) return !value;
  else if constexpr (std::is_arithmetic_v<M> || std::is_enum_v<M>) return value == M{};
  else if constexpr (std::is_same_v<M, std::string>) return value.empty();
  else if constexpr (IsVector<M>::value || IsMap<M>::value) return value.empty();
  else if constexpr (IsOptional<M>::value) return !value.has_value();
  else if constexpr (std::is_same_v<M, Json>) return value.is_null();
  else if constexpr (requires { value.isZero(); }) return value.isZero();  // a time: the zero time is unset
  else return false;  // records are never empty, as in the formats we read and write
}

// The one number rule: a whole number (also one written as 1.0, as older files hold) into an integer
// of any width when it fits; what was expected when it does not ("number in range", "integer").
template <class T>
std::string_view numberInto(const JsonNumber& n, T& value) {
  if (n.form == JsonNumber::Form::Unsigned) {
    if (n.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return "number in range";
    value = static_cast<T>(n.u);
  } else if (n.form == JsonNumber::Form::Integer) {
    if (n.i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (n.i > 0 && static_cast<std::uint64_t>(n.i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
      return "number in range";
    value = static_cast<T>(n.i);
  } else {
    double d = n.d;
    if (d != std::trunc(d)) return "integer";
    // T's range in doubles: the least is 0 or -2^digits and one past the greatest is 2^digits, all exact.
    constexpr double least = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double beyond = 2.0 * static_cast<double>(std::numeric_limits<T>::max() / 2 + 1);
    if (d < least || d >= beyond) return "number in range";
    value = static_cast<T>(d);
  }
  return {};
}

inline double asDouble(const JsonNumber& n) {
  if (n.form == JsonNumber::Form::Unsigned) return static_cast<double>(n.u);
  if (n.form == JsonNumber::Form::Integer) return static_cast<double>(n.i);
  return n.d;
}

template <class J>
JsonNumber numberOf(const J& j) {
  JsonNumber n;
  if (j.is_number_unsigned()) {
    n.u = j.template get<std::uint64_t>();
  } else if (j.is_number_integer()) {
    n.form = JsonNumber::Form::Integer;
    n.i = j.template get<std::int64_t>();
  } else {
    n.form = JsonNumber::Form::Float;
    n.d = j.template get<double>();
  }
  return n;
}

// A field table as chunks of fields: long tables come as a tuple of tuples (the compiler's tuples cost
// by the square of their length), short ones are one chunk.
template <class Table>
constexpr auto chunksOf() {
  constexpr auto fields = Table::fields();
  using Fields = std::remove_cvref_t<decltype(fields)>;
  if constexpr (std::tuple_size_v<Fields> == 0) {
    return std::tuple<Fields>{fields};
  } else if constexpr (IsField<std::tuple_element_t<0, Fields>>::value) {
    return std::tuple<Fields>{fields};  // not std::tuple{fields}, which copies instead of wrapping
  } else {
    return fields;
  }
}

template <class Table>
using ChunksOf = decltype(chunksOf<Table>());

template <class E, std::size_t... N>
constexpr auto joinArrays(const std::array<E, N>&... parts) {
  std::array<E, (N + ... + 0)> out{};
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + at), at += parts.size()), ...);
  return out;
}

template <class Table>
constexpr auto fieldKeys() {
  return std::apply(
      [](const auto&... chunk) {
        return joinArrays(std::apply(
            [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; }, chunk)...);
      },
      chunksOf<Table>());
}

template <class Table>
constexpr bool keysDistinctIgnoringCase() {
  constexpr auto keys = fieldKeys<Table>();
  for (std::size_t i = 0; i < keys.size(); ++i)
    for (std::size_t k = i + 1; k < keys.size(); ++k)
      if (equalFoldAscii(keys[i], keys[k])) return false;
  return true;
}

// Key to field index, compared ignoring ASCII case, looked up with the text's key as it is: an open
// table of a few times as many slots as keys, hashed on the length and three folded bytes, so a lookup
// is a few comparisons without an allocation.
class KeyIndex {
 public:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  template <std::size_t N>
  explicit KeyIndex(const std::array<std::string_view, N>& keys) {
    std::size_t size = 8;
    while (size < 4 * N) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    for (std::uint32_t i = 0; i < N; ++i) {
      std::size_t at = hash(keys[i]) & mask_;
      while (slots_[at].index != kNone) at = (at + 1) & mask_;
      slots_[at] = {keys[i], i};
    }
  }
  // The field index of key, or kNone.
  std::uint32_t find(std::string_view key) const {
    for (std::size_t at = hash(key) & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.index == kNone) return kNone;
      if (equalFoldAscii(slot.key, key)) return slot.index;
    }
  }

 private:
  struct Slot {
    std::string_view key;
    std::uint32_t index = kNone;
  };
  static std::size_t hash(std::string_view key) {
    if (key.empty()) return 0;
    auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(foldAscii(key[i]))); };
    std::size_t n = key.size();
    return (n * 0x9E3779B1u) ^ (byte(0) * 0x85EBCA77u) ^ (byte(n - 1) * 0xC2B2AE3Du) ^ (byte(n / 2) * 0x27D4EB2Fu);
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Never destroyed: the game link may still decode while the program's statics are torn down.
template <class Table>
const KeyIndex& keyIndexOf() {
  static const KeyIndex* index = new KeyIndex(fieldKeys<Table>());
  return *index;
}

// The table of a record that declares jsonFields().
template <class T>
struct RecordTable {
  static constexpr auto fields() { return T::jsonFields(); }
};

}  // namespace jsondetail

template <class T>
Json toJson(const T& value);

template <KeyMatch K = KeyMatch::ExactThenFolded, JsonDom J, class T>
void fromJson(const J& j, T& value, std::string& error, std::string_view key = "value");

namespace jsondetail {

template <KeyMatch K, class J, class T, class Table, std::size_t C, std::size_t I>
void decodeField(const J& j, T& value, std::string& error) {
  constexpr auto f = std::get<I>(std::get<C>(chunksOf<Table>()));
  fromJson<K>(j, value.*(f.member), error, f.key);
}

template <class J, class T>
using FieldDecoder = void (*)(const J&, T&, std::string&);

template <KeyMatch K, class J, class T, class Table, std::size_t C, std::size_t... I>
constexpr auto chunkDecoders(std::index_sequence<I...>) {
  return std::array<FieldDecoder<J, T>, sizeof...(I)>{&decodeField<K, J, T, Table, C, I>...};
}

template <KeyMatch K, class J, class T, class Table, std::size_t... C>
constexpr auto fieldDecoders(std::index_sequence<C...>) {
  return joinArrays(chunkDecoders<K, J, T, Table, C>(
      std::make_index_sequence<std::tuple_size_v<std::tuple_element_t<C, ChunksOf<Table>>>>{})...);
}

}  // namespace jsondetail

// Decodes the members of value that Table (a type with a static fields()) lists from the object j; the
// one place that walks field tables for reading.
template <KeyMatch K, class Table, JsonDom J, class T>
void decodeFields(const J& j, T& value, std::string& error) {
  using namespace jsondetail;
  static_assert(keysDistinctIgnoringCase<Table>(), "two keys of this table differ in case only");
  static constexpr auto decoders =
      fieldDecoders<K, J, T, Table>(std::make_index_sequence<std::tuple_size_v<ChunksOf<Table>>>{});
  const KeyIndex& index = keyIndexOf<Table>();
  if constexpr (K == KeyMatch::Folded) {
    for (auto it = j.begin(); it != j.end(); ++it)
      if (auto found = index.find(std::string_view(it.key())); found != KeyIndex::kNone)
        decoders[found](it.value(), value, error);
  } else {
    // Fields decode in table order, so the error reported is that of the first field in the table.
    static constexpr auto keys = fieldKeys<Table>();
    std::array<const J*, keys.size()> chosen{};
    std::array<bool, keys.size()> exact{};
    for (auto it = j.begin(); it != j.end(); ++it) {
      std::uint32_t i = index.find(std::string_view(it.key()));
      if (i == KeyIndex::kNone) continue;
      if (exact[i]) continue;
      exact[i] = it.key() == keys[i];
      if (exact[i] || !chosen[i]) chosen[i] = &it.value();
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (chosen[i]) decoders[i](*chosen[i], value, error);
  }
}

template <class T>
Json toJson(const T& value) {
  using namespace jsondetail;
  if constexpr (JsonRecord<T>) {
    Json out = Json::object();
    std::apply(
        [&](const auto&... f) {
          ((f.omit == Omit::Empty && isEmpty(value.*(f.member))
                ? void()
                : void(out[std::string(f.key)] = toJson(value.*(f.member)))),
           ...);
        },
        T::jsonFields());
    return out;
  } else if constexpr (IsVector<T>::value) {
    Json out = Json::array();
    for (const auto& e : value) out.push_back(toJson(e));
    return out;
  } else if constexpr (IsMap<T>::value) {
    Json out = Json::object();
    if constexpr (std::is_same_v<T, std::map<std::string, typename T::mapped_type>>) {
      for (const auto& [k, v] : value) out[k] = toJson(v);
    } else {
      std::map<std::string_view, const typename T::mapped_type*> sorted;
      for (const auto& [k, v] : value) sorted[k] = &v;
      for (const auto& [k, v] : sorted) out[std::string(k)] = toJson(*v);
    }
    return out;
  } else if constexpr (IsOptional<T>::value) {
    return value ? toJson(*value) : Json(nullptr);
  } else {
    return Json(value);
  }
}

template <KeyMatch K, JsonDom J, class T>
void fromJson(const J& j, T& value, std::string& error, std::string_view key) {
  using namespace jsondetail;
  auto note = [&](std::string_view want) {
    if (error.empty()) error = typeError(key, j.type_name(), want);
  };
  if constexpr (JsonRecord<T>) {
    if (j.is_null()) return;
    if (!j.is_object()) return note("object");
    decodeFields<K, RecordTable<T>>(j, value, error);
  } else if constexpr (IsVector<T>::value) {
    if (j.is_null()) return value.clear();
    if (!j.is_array()) return note("array");
    T out;
    out.reserve(j.size());
    for (const auto& e : j) {
      typename T::value_type v{};
      fromJson<K>(e, v, error, key);
      out.push_back(std::move(v));
    }
    value = std::move(out);
  } else if constexpr (IsMap<T>::value) {
    if (j.is_null()) return value.clear();
    if (!j.is_object()) return note("object");
    for (auto it = j.begin(); it != j.end(); ++it) {
      typename T::mapped_type v{};
      fromJson<K>(it.value(), v, error, it.key());
      value[it.key()] = std::move(v);
    }
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) return value.reset();
    if (!value) value.emplace();
    fromJson<K>(j, *value, error, key);
  } else if constexpr (JsonDom<T>) {
    value = T(j);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (j.is_null()) return;
    if (!j.is_boolean()) return note("boolean");
    value = j.template get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (j.is_null()) return;
    if (!j.is_number()) return note("number");
    if (auto problem = numberInto(numberOf(j), value); !problem.empty()) return note(problem);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (j.is_null()) return;
    if (!j.is_number()) return note("number");
    value = static_cast<T>(asDouble(numberOf(j)));
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (j.is_null()) return;
    if (!j.is_string()) return note("string");
    value = j.template get_ref<const std::string&>();
  } else {
    try {
      j.get_to(value);
    } catch (const std::exception&) {
      note("value");
    }
  }
}

// Decodes j onto value; the first type error as an Error (the other fields are still decoded).
template <KeyMatch K = KeyMatch::ExactThenFolded, JsonDom J, class T>
Result<void> decodeInto(const J& j, T& value) {
  std::string error;
  fromJson<K>(j, value, error);
  if (!error.empty()) return fail(error);
  return {};
}

// What may follow the value in a text.
enum class TextAfter { Refused, Ignored };

// Parses text; an Error with the parser's message when it is not JSON or nests deeper than
// kJsonDepthLimit. TextAfter::Ignored reads the first value only (request bodies).
Result<Json> parseJsonText(std::string_view text, TextAfter after = TextAfter::Refused);

// Parses one line of the game link without throwing; a discarded value when it is not JSON or nests
// deeper than kJsonDepthLimit.
LineJson parseJsonLine(std::string_view line);

// JSON text of j: compact (indent < 0) or indented; invalid UTF-8 is replaced rather than thrown on.
std::string dumpJson(const Json& j, int indent = -1);

}  // namespace corvane
