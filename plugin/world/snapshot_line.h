#pragma once
// Key-and-value writers for the snapshot line, on top of the line writer's comma rule. Game thread only.
#include <cstdint>

#include "common/link_args.h"
#include "plugin/host/line_writer.h"

namespace corvane::plugin::world {

inline void keyBool(const char* key, bool value) { lineAppendBoolField(key, value); }
inline void keyTrue(const char* key) { lineAppendBoolField(key, true); }
inline void keyInt(const char* key, std::int64_t value) { lineAppendIntField(key, value); }
inline void keyUint(const char* key, std::uint32_t value) {
  lineAppendKey(key);
  lineAppendUint(value);
}
inline void keyFloat(const char* key, float value) { lineAppendFloatField(key, value); }
inline void keyId(const char* key, const link::EntityId& id) {
  lineAppendKey(key);
  lineAppendId(id);
}
inline void keyString(const char* key, const char* text) {
  lineAppendKey(key);
  lineAppendString(text);
}
// A 64-bit model key: 16 lower-case hexadecimal digits, most significant first, in quotes.
inline void keyModel(const char* key, std::uint64_t value) {
  lineAppendKey(key);
  char text[17];
  for (int i = 0; i < 16; ++i) text[i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xf];
  text[16] = '\0';
  lineAppendString(text);
}
inline void openObject(const char* key) {
  lineAppendKey(key);
  lineAppendChar('{');
}
inline void closeObject() { lineAppendChar('}'); }

}  // namespace corvane::plugin::world
