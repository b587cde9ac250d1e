#pragma once
// A 64-bit fingerprint of what a record's JSON text is made from, walked through the same field table
// and the same rules as writeJson (jsonstream.h), without the text: no escaping, no number or time
// formatting. Two values with the same fingerprint are written as the same text in one style (but for
// a chance of one in 2^64), so a store can tell which records a save must encode again. A new field
// of a table is in its fingerprint as soon as it is in its text.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/jsonstream.h"

namespace corvane {

// A type written as text that names the words its text is made from (a time: its count and the local
// offset it is written with), so that the fingerprint need not format it.
template <class T>
concept JsonTextWords = requires(const T& value) {
  { jsonTextWords(value) } -> std::same_as<std::array<std::uint64_t, 2>>;
};

class Fingerprint {
 public:
  void word(std::uint64_t v) { state_ = mix(state_ ^ v, kOdd); }
  // The length first, so that the bytes of neighbouring texts cannot be cut another way.
  void bytes(std::string_view text) {
    word(text.size());
    const char* p = text.data();
    std::size_t left = text.size();
    // Two lanes: each word's mix waits for the one before, and two chains keep the multiplier busy.
    std::uint64_t a = state_, b = state_ ^ kOther;
    for (; left >= 16; p += 16, left -= 16) {
      std::uint64_t x, y;
      std::memcpy(&x, p, 8);
      std::memcpy(&y, p + 8, 8);
      a = mix(a ^ x, kOdd);
      b = mix(b ^ y, kOther);
    }
    std::uint64_t tail[2] = {0, 0};
    if (left > 0) std::memcpy(tail, p, left);
    a = mix(a ^ tail[0], kOdd);
    b = mix(b ^ tail[1], kOther);
    state_ = mix(a, b ^ kOdd);
  }
  std::uint64_t value() const { return mix(state_, kOther); }

 private:
  static constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull, kOther = 0xD6E8FEB86659FD93ull;
  static std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * (b | 1);
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
  }
  std::uint64_t state_ = 0x243F6A8885A308D3ull;
};

template <class T>
void fingerprintJson(Fingerprint& h, const T& value);

namespace jsondetail {

// Marks of what comes next, so that a null, an empty list and an absent field differ.
enum class Mark : std::uint64_t { Null = 0x4E, False, True, Int, Unsigned, Float, Text, List, Object, Field, Absent };

inline void mark(Fingerprint& h, Mark m) { h.word(static_cast<std::uint64_t>(m)); }

template <JsonDom J>
void fingerprintTree(Fingerprint& h, const J& j) {
  using Type = typename J::value_t;
  switch (j.type()) {
    case Type::object:
      mark(h, Mark::Object);
      h.word(j.size());
      for (auto it = j.begin(); it != j.end(); ++it) {
        h.bytes(it.key());
        fingerprintTree(h, it.value());
      }
      return;
    case Type::array:
      mark(h, Mark::List);
      h.word(j.size());
      for (const auto& e : j) fingerprintTree(h, e);
      return;
    case Type::string: mark(h, Mark::Text), h.bytes(j.template get_ref<const typename J::string_t&>()); return;
    case Type::boolean: mark(h, j.template get<bool>() ? Mark::True : Mark::False); return;
    case Type::number_integer:
      mark(h, Mark::Int), h.word(static_cast<std::uint64_t>(j.template get<std::int64_t>()));
      return;
    case Type::number_unsigned: mark(h, Mark::Unsigned), h.word(j.template get<std::uint64_t>()); return;
    case Type::number_float:
      mark(h, Mark::Float), h.word(std::bit_cast<std::uint64_t>(j.template get<double>()));
      return;
    case Type::null: mark(h, Mark::Null); return;
    default: mark(h, Mark::Absent); return;  // no JSON text, as the writer
  }
}

template <class T, class F>
void fingerprintField(Fingerprint& h, const T& value, const F& f) {
  const auto& member = value.*(f.member);
  if (f.omit == Omit::Empty && isEmpty(member)) return mark(h, Mark::Absent);
  mark(h, Mark::Field);
  fingerprintJson(h, member);
}

}  // namespace jsondetail

// Follows writeJson case by case; a case that only the text can settle (a value written through a tree
// of its own) fingerprints that text.
template <class T>
void fingerprintJson(Fingerprint& h, const T& value) {
  using namespace jsondetail;
  if constexpr (JsonRecord<T>) {
    static constexpr auto chunks = chunksOf<RecordTable<T>>();
    mark(h, Mark::Object);
    std::apply(
        [&](const auto&... chunk) {
          (std::apply([&](const auto&... f) { (fingerprintField(h, value, f), ...); }, chunk), ...);
        },
        chunks);
  } else if constexpr (IsVector<T>::value || IsStdArray<T>::value) {
    mark(h, Mark::List);
    h.word(value.size());
    if constexpr (pointsAway<typename T::value_type>()) {
      constexpr std::size_t kAhead = 4;  // as the writer: the elements' texts lie all over the heap
      const std::size_t size = value.size();
      for (std::size_t i = 0; i < size; ++i) {
        if (i + kAhead < size) jsondetail::prefetch(value[i + kAhead]);
        fingerprintJson(h, value[i]);
      }
    } else {
      for (const auto& e : value) fingerprintJson(h, e);
    }
  } else if constexpr (IsMap<T>::value) {
    mark(h, Mark::Object);
    h.word(value.size());
    forEachByKey(value, [&](std::string_view k, const auto& v) {
      h.bytes(k);
      fingerprintJson(h, v);
    });
  } else if constexpr (IsOptional<T>::value) {
    if (value) fingerprintJson(h, *value);
    else mark(h, Mark::Null);
  } else if constexpr (JsonDom<T>) {
    fingerprintTree(h, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    mark(h, value ? Mark::True : Mark::False);
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    mark(h, Mark::Unsigned), h.word(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    mark(h, Mark::Int), h.word(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
  } else if constexpr (std::is_floating_point_v<T>) {
    mark(h, Mark::Float), h.word(std::bit_cast<std::uint64_t>(static_cast<double>(value)));
  } else if constexpr (std::is_same_v<T, std::string>) {
    mark(h, Mark::Text), h.bytes(value);
  } else if constexpr (JsonTextWords<T>) {
    const auto words = jsonTextWords(value);
    mark(h, Mark::Text), h.word(words[0]), h.word(words[1]);
  } else if constexpr (JsonTextInPlace<T>) {
    std::string text(jsonTextMost(value), '\0');
    text.resize(putJsonText(value, text.data()));
    mark(h, Mark::Text), h.bytes(text);
  } else if constexpr (JsonTextValue<T>) {
    mark(h, Mark::Text), h.bytes(std::string_view(jsonText(value)));
  } else {
    fingerprintTree(h, Json(value));
  }
}

// The fingerprint of value alone.
template <class T>
std::uint64_t jsonFingerprint(const T& value) {
  Fingerprint h;
  fingerprintJson(h, value);
  return h.value();
}

}  // namespace corvane
