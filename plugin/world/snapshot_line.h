#pragma once
// Key-and-value writers for the snapshot line, on top of the line writer's comma rule. Game thread only.
#include <cstddef>
#include <cstdint>

#include "common/link_args.h"
#include "plugin/host/line_writer.h"

namespace corvane::plugin::world {

namespace detail {
// Never defined: a key that needs an escape or does not fit its field stops the compile where it calls this.
void keyIsNotPlain();
}  // namespace detail

// A key of the snapshot line, made at compile time from a literal that needs no escape: the comma, the
// quoted key and the colon ready to be copied whole, so that writing it is one fixed copy.
struct Key {
  char quoted[kQuotedKeySize] = {};
  std::size_t length = 0;  // bytes of quoted in use
  template <std::size_t N>
  consteval Key(const char (&literal)[N]) {
    if (N - 1 + 4 > kQuotedKeySize - 1) detail::keyIsNotPlain();  // copied from quoted + 1 on
    quoted[length++] = ',';
    quoted[length++] = '"';
    for (std::size_t i = 0; i + 1 < N; ++i) {
      auto c = static_cast<unsigned char>(literal[i]);
      if (c == '"' || c == '\\' || c < 32) detail::keyIsNotPlain();
      quoted[length++] = literal[i];
    }
    quoted[length++] = '"';
    quoted[length++] = ':';
  }
};

inline void key(const Key& k) { lineAppendQuotedKey(k.quoted, k.length); }

inline void keyBool(const Key& k, bool value) {
  key(k);
  lineAppendBool(value);
}
inline void keyTrue(const Key& k) { keyBool(k, true); }
inline void keyInt(const Key& k, std::int64_t value) {
  key(k);
  lineAppendInt(value);
}
inline void keyUint(const Key& k, std::uint32_t value) {
  key(k);
  lineAppendUint(value);
}
inline void keyFloat(const Key& k, float value) {
  key(k);
  lineAppendFloat(value);
}
inline void keyId(const Key& k, const link::EntityId& id) {
  key(k);
  lineAppendId(id);
}
inline void keyString(const Key& k, const char* text) {
  key(k);
  lineAppendString(text);
}
// A 64-bit model key: 16 lower-case hexadecimal digits, most significant first, in quotes.
inline void keyModel(const Key& k, std::uint64_t value) {
  key(k);
  lineAppendHex16(value);
}
inline void openObject(const Key& k) {
  key(k);
  lineAppendChar('{');
}
inline void closeObject() { lineAppendChar('}'); }

}  // namespace corvane::plugin::world
