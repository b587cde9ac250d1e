#pragma once
// Records to and from JSON through one field table per record. A record declares
//
//   static constexpr auto jsonFields() {
//     return std::tuple{field("id", &FeedItem::ID), field("who", &FeedItem::Who, Omit::Empty)};
//   }
//
// and toJson/fromJson drive both directions from it: keys in declared order; Omit::Empty leaves out
// false, 0, "", empty lists and maps and absent optionals. Decoding works onto an existing value, so
// what the JSON lacks keeps its default; keys match exactly or, failing that, ignoring ASCII case; a
// list is replaced, a map merged entry by entry, and null clears lists, maps and optionals. A value of
// the wrong type is skipped and reported, and the other fields are still decoded.
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace corvane {

using Json = nlohmann::ordered_json;

enum class Omit { Never, Empty };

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
concept JsonRecord = requires { T::jsonFields(); };

namespace jsondetail {

template <class T> struct IsVector : std::false_type {};
template <class E, class A> struct IsVector<std::vector<E, A>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class E, class C, class A> struct IsMap<std::map<std::string, E, C, A>> : std::true_type {};
template <class E, class H, class Q, class A> struct IsMap<std::unordered_map<std::string, E, H, Q, A>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class E> struct IsOptional<std::optional<E>> : std::true_type {};

bool equalFoldAscii(std::string_view a, std::string_view b);
std::string typeError(std::string_view key, const Json& j, std::string_view want);

template <class M>
bool isEmpty(const M& value) {
  if constexpr (std::is_same_v<M, bool>) return !value;
  else if constexpr (std::is_arithmetic_v<M> || std::is_enum_v<M>) return value == M{};
  else if constexpr (std::is_same_v<M, std::string>) return value.empty();
  else if constexpr (IsVector<M>::value || IsMap<M>::value) return value.empty();
  else if constexpr (IsOptional<M>::value) return !value.has_value();
  else if constexpr (std::is_same_v<M, Json>) return value.is_null();
  else return false;  // records are never empty, as in the formats we read and write
}

}  // namespace jsondetail

template <class T>
Json toJson(const T& value);

template <class T>
void fromJson(const Json& j, T& value, std::string& error, std::string_view key = "value");

template <class T>
Json toJson(const T& value) {
  using namespace jsondetail;
  if constexpr (JsonRecord<T>) {
    Json out = Json::object();
    std::apply([&](const auto&... f) {
      ((f.omit == Omit::Empty && isEmpty(value.*(f.member)) ? void()
                                                              : void(out[std::string(f.key)] = toJson(value.*(f.member)))),
       ...);
    }, T::jsonFields());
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

template <class T>
void fromJson(const Json& j, T& value, std::string& error, std::string_view key) {
  using namespace jsondetail;
  auto note = [&](std::string_view want) {
    if (error.empty()) error = typeError(key, j, want);
  };
  if constexpr (JsonRecord<T>) {
    if (j.is_null()) return;
    if (!j.is_object()) return note("object");
    std::apply([&](const auto&... f) {
      auto one = [&](const auto& fd) {
        auto it = j.find(std::string(fd.key));
        if (it == j.end()) {
          for (auto i = j.begin(); i != j.end(); ++i)
            if (equalFoldAscii(i.key(), fd.key)) {
              it = i;
              break;
            }
        }
        if (it != j.end()) fromJson(*it, value.*(fd.member), error, fd.key);
      };
      (one(f), ...);
    }, T::jsonFields());
  } else if constexpr (IsVector<T>::value) {
    if (j.is_null()) return value.clear();
    if (!j.is_array()) return note("array");
    T out;
    out.reserve(j.size());
    for (const auto& e : j) {
      typename T::value_type v{};
      fromJson(e, v, error, key);
      out.push_back(std::move(v));
    }
    value = std::move(out);
  } else if constexpr (IsMap<T>::value) {
    if (j.is_null()) return value.clear();
    if (!j.is_object()) return note("object");
    for (auto it = j.begin(); it != j.end(); ++it) {
      typename T::mapped_type v{};
      fromJson(it.value(), v, error, it.key());
      value[it.key()] = std::move(v);
    }
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) return value.reset();
    if (!value) value.emplace();
    fromJson(j, *value, error, key);
  } else if constexpr (std::is_same_v<T, Json>) {
    value = j;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (j.is_null()) return;
    if (!j.is_boolean()) return note("boolean");
    value = j.template get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (j.is_null()) return;
    if (j.is_number_integer()) {
      if (j.is_number_unsigned()) {
        auto v = j.template get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return note("number in range");
        value = static_cast<T>(v);
      } else {
        auto v = j.template get<std::int64_t>();
        if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
          return note("number in range");
        value = static_cast<T>(v);
      }
    } else if (j.is_number_float()) {
      double d = j.template get<double>();
      if (d != static_cast<double>(static_cast<long long>(d))) return note("integer");
      value = static_cast<T>(d);
    } else {
      return note("number");
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (j.is_null()) return;
    if (!j.is_number()) return note("number");
    value = j.template get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (j.is_null()) return;
    if (!j.is_string()) return note("string");
    value = j.template get<std::string>();
  } else {
    try {
      j.get_to(value);
    } catch (const std::exception&) {
      note("value");
    }
  }
}

// Decodes j onto value; the first type error as an Error (the other fields are still decoded).
template <class T>
Result<void> decodeInto(const Json& j, T& value) {
  std::string error;
  fromJson(j, value, error);
  if (!error.empty()) return fail(error);
  return {};
}

// Parses text; an Error with the parser's message when it is not JSON.
Result<Json> parseJsonText(std::string_view text);

// JSON text of j: compact (indent < 0) or indented; invalid UTF-8 is replaced rather than thrown on.
std::string dumpJson(const Json& j, int indent = -1);

}  // namespace corvane
