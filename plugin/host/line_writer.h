#pragma once
// The outgoing JSON line writer: every message to Corvane.exe is one JSON object on one line, built byte
// by byte in one static buffer and handed to the link by lineSend. No library, no heap, no formatting
// routine. Game thread only.
#include <cstddef>
#include <cstdint>

#include "common/link_args.h"
#include "common/link_words.h"

namespace corvane::plugin {

// Bytes a line may hold, its line end included. Content stops one byte short so the line end always fits.
inline constexpr std::size_t kLineLimit = 196'607;
inline constexpr std::size_t kHudTextSize = 49'152;

void lineReset();
void lineAppendRaw(const char* text);
void lineAppendChar(char c);
void lineAppendString(const char* text);
void lineAppendKey(const char* key);
// The same for a key made ready before: quoted holds a comma, the key in quotes and a colon, in
// quotedLength bytes, the rest of its kQuotedKeySize bytes zero, as the snapshot's keys built and
// checked at compile time. One fixed copy instead of a scan for escapes.
inline constexpr std::size_t kQuotedKeySize = 32;
void lineAppendQuotedKey(const char* quoted, std::size_t quotedLength);
void lineAppendBool(bool value);
// 16 lower-case hexadecimal digits of value, most significant first, in quotes.
void lineAppendHex16(std::uint64_t value);
void lineAppendInt(std::int64_t value);
void lineAppendUint(std::uint64_t value);
void lineAppendIntField(const char* key, std::int64_t value);
void lineAppendBoolField(const char* key, bool value);
void lineAppendFloatField(const char* key, float value);
void lineAppendFloat(float value);
void lineAppendFloat4(float value);
void lineAppendId(const link::EntityId& id);
void lineAppendBoundedString(const char* field, int size);
void lineAppendBusArgs(const std::uint8_t* bytes, int count);
// Ends the line and offers it to the link; abandoned when the pipe is closed.
void lineSend();

// Starts a message: '{', then "t" and the type, spelt as the program's catalogue reads it.
void lineBegin(link::MessageType type);

// The line as built so far.
const char* lineData();
std::size_t lineLength();

// The HUD text (zero-terminated) and its writers: each byte is appended only while it fits with the
// closing zero in the 49,152 bytes.
char* hudText();
void hudClear();
std::size_t hudLength();
void hudAppendChar(char c);
void hudAppendText(const char* text);
void hudAppendFloat4(float value);

}  // namespace corvane::plugin
