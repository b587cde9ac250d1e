#pragma once
// Decoding the plug-in's JSON lines into records: keys are matched without regard to case, unknown keys
// are ignored, a missing key leaves the field as it was, and a value of the wrong type is reported
// (the first such error) while the other fields are still decoded. Records declare their keys with the
// same jsonFields() tables as jsonfields.h; each record gets a lookup table built once, so decoding a
// record costs one hash lookup per key of the line.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "program/base/jsonfields.h"

namespace corvane {

// The DOM the game link parses lines into (plain maps: faster to build than ordered objects).
using LineJson = nlohmann::json;

namespace folded {

std::string lowerAscii(std::string_view text);
std::string typeError(std::string_view key, const LineJson& j, std::string_view want);

template <class T>
void decode(const LineJson& j, T& value, std::string& error, std::string_view key);

template <class T>
using Setter = void (*)(const LineJson&, T&, std::string&);

template <class T, std::size_t I>
void setField(const LineJson& j, T& value, std::string& error) {
  constexpr auto f = std::get<I>(T::jsonFields());
  decode(j, value.*(f.member), error, f.key);
}

template <class T, std::size_t... I>
std::unordered_map<std::string, Setter<T>> makeTable(std::index_sequence<I...>) {
  std::unordered_map<std::string, Setter<T>> table;
  (table.emplace(lowerAscii(std::get<I>(T::jsonFields()).key), &setField<T, I>), ...);
  return table;
}

// Never destroyed: the line consumer may still decode while the program's statics are torn down.
template <class T>
const std::unordered_map<std::string, Setter<T>>& tableOf() {
  static const auto* table = new std::unordered_map<std::string, Setter<T>>(
      makeTable<T>(std::make_index_sequence<std::tuple_size_v<decltype(T::jsonFields())>>{}));
  return *table;
}

template <class T> struct IsVector : std::false_type {};
template <class E, class A> struct IsVector<std::vector<E, A>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class E> struct IsOptional<std::optional<E>> : std::true_type {};

template <class T>
void decode(const LineJson& j, T& value, std::string& error, std::string_view key) {
  auto note = [&](std::string_view want) {
    if (error.empty()) error = typeError(key, j, want);
  };
  if constexpr (JsonRecord<T>) {
    if (j.is_null()) return;
    if (!j.is_object()) return note("object");
    const auto& table = tableOf<T>();
    std::string lowered;
    for (auto it = j.begin(); it != j.end(); ++it) {
      lowered.assign(it.key());
      for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (auto found = table.find(lowered); found != table.end()) found->second(it.value(), value, error);
    }
  } else if constexpr (IsVector<T>::value) {
    if (j.is_null()) return value.clear();
    if (!j.is_array()) return note("array");
    T out;
    out.reserve(j.size());
    for (const auto& e : j) {
      typename T::value_type v{};
      decode(e, v, error, key);
      out.push_back(std::move(v));
    }
    value = std::move(out);
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) return value.reset();
    if (!value) value.emplace();
    decode(j, *value, error, key);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (j.is_null()) return;
    if (!j.is_boolean()) return note("boolean");
    value = j.template get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (j.is_null()) return;
    if (j.is_number_unsigned()) {
      auto v = j.template get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return note("number in range");
      value = static_cast<T>(v);
    } else if (j.is_number_integer()) {
      auto v = j.template get<std::int64_t>();
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        return note("number in range");
      value = static_cast<T>(v);
    } else {
      return note("integer");
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (j.is_null()) return;
    if (!j.is_number()) return note("number");
    value = j.template get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (j.is_null()) return;
    if (!j.is_string()) return note("string");
    value = j.template get_ref<const std::string&>();
  } else if constexpr (std::is_same_v<T, LineJson>) {
    value = j;
  } else {
    static_assert(sizeof(T) == 0, "no folded decoding for this type");
  }
}

// Decodes j onto value; the first type error, or an empty text.
template <class T>
std::string decodeFolded(const LineJson& j, T& value) {
  std::string error;
  decode(j, value, error, "value");
  return error;
}

// Parses one line without throwing; a discarded value when it is not JSON.
LineJson parseLine(std::string_view line);

}  // namespace folded
}  // namespace corvane
