#include "plugin/host/line_writer.h"

#include <cstring>
#include <limits>

#include "plugin/host/link.h"

namespace corvane::plugin {
namespace {

char line[kLineLimit + 1];
std::uint64_t length = 0;
char hud[kHudTextSize];
std::size_t hudUsed = 0;  // bytes of hud in use, without its zero

constexpr const char* kHexDigits = "0123456789abcdef";

// Content may take every byte but the last, which stays free for the line end: a cut line still ends
// with its newline and never runs into the next message.
void put(char c) {
  if (length + 1 < kLineLimit) line[length++] = c;
}

// Most of what a line holds comes in short pieces (keys, numbers, ids): a piece of up to kPiece bytes
// is made in a buffer of that size and copied whole, the unused tail landing in the free part of the
// line beyond its content, so that no copy depends on the piece's length.
constexpr std::size_t kPiece = 48;
struct Piece {
  char bytes[kPiece];
  std::size_t length = 0;
  void add(char c) { bytes[length++] = c; }
};

// The piece where it all fits, else byte by byte: a line cut at the limit is cut where put() would
// have cut it.
void putPiece(const Piece& piece) {
  if (length + kPiece < kLineLimit) {
    std::memcpy(line + length, piece.bytes, kPiece);
    length += piece.length;
    return;
  }
  for (std::size_t i = 0; i < piece.length; ++i) put(piece.bytes[i]);
}

void putRun(const char* text, std::size_t n) {
  if (length + n < kLineLimit) {
    std::memcpy(line + length, text, n);
    length += n;
    return;
  }
  for (std::size_t i = 0; i < n; ++i) put(text[i]);
}

// "00" to "99" and the two hexadecimal digits of every byte: numbers and ids are written two digits a step.
struct DigitPairs {
  char decimal[200] = {};
  char hex[512] = {};
  constexpr DigitPairs() {
    for (int i = 0; i < 100; ++i) {
      decimal[2 * i] = static_cast<char>('0' + i / 10);
      decimal[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    for (int i = 0; i < 256; ++i) {
      hex[2 * i] = kHexDigits[i >> 4];
      hex[2 * i + 1] = kHexDigits[i & 0xf];
    }
  }
};
constexpr DigitPairs kPairs;

void addUint(Piece& piece, std::uint64_t value) {
  int count = 1;  // digits of value
  for (std::uint64_t power = 10; count < 20 && value >= power; power *= 10) ++count;
  char* at = piece.bytes + piece.length + count;
  piece.length += static_cast<std::size_t>(count);
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    *--at = kPairs.decimal[pair + 1];
    *--at = kPairs.decimal[pair];
  }
  if (value >= 10) {
    *--at = kPairs.decimal[value * 2 + 1];
    *--at = kPairs.decimal[value * 2];
  } else {
    *--at = static_cast<char>('0' + value);
  }
}

void addHexWord(Piece& piece, std::uint64_t word) {
  for (int shift = 56; shift >= 0; shift -= 8) {
    const auto pair = static_cast<std::size_t>((word >> shift) & 0xff) * 2;
    piece.add(kPairs.hex[pair]);
    piece.add(kPairs.hex[pair + 1]);
  }
}

void putUint(std::uint64_t value) {
  Piece piece;
  addUint(piece, value);
  putPiece(piece);
}

// The quoted text (and the key's comma and colon around it) straight into the line when the text is
// short and needs no escape, in one pass over it; false, with the line's content unchanged, otherwise.
constexpr std::size_t kShortText = 40;
bool putShortPlain(const char* text, bool comma, bool colon) {
  if (length + kShortText + 4 >= kLineLimit) return false;
  char* out = line + length;
  if (comma) *out++ = ',';
  *out++ = '"';
  for (std::size_t i = 0; i < kShortText; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) {
      out += i;
      *out++ = '"';
      if (colon) *out++ = ':';
      length = static_cast<std::uint64_t>(out - line);
      return true;
    }
    if (c == '\\' || c == '"' || c < 32) return false;
    out[i] = static_cast<char>(c);
  }
  return false;
}

// The fixed-point form shared by the two- and four-decimal writers: the value in units of 1/scale,
// its sign written first. volatile keeps every step in single precision, rounded after each operation,
// whatever the optimiser would like to fuse. NaN is "0" (false: nothing more to write) and the clamp
// bounds the magnitude, so the cast to an integer is always defined.
template <class Put>
bool fixedUnits(float value, float clamp, float scale, std::uint64_t& units, Put&& out) {
  if (value != value) {
    out('0');
    return false;
  }
  volatile float v = value;
  if (v < 0.0f) {
    out('-');
    v = -v;
  }
  if (!(v <= clamp)) v = clamp;
  volatile float scaled = v * scale;
  scaled = scaled + 0.5f;
  units = static_cast<std::uint64_t>(scaled);
  return true;
}

template <class Put>
void putFixed(float value, float clamp, float scale, std::uint64_t divisor, int decimals, Put&& out) {
  std::uint64_t n = 0;
  if (!fixedUnits(value, clamp, scale, n, out)) return;
  char digits[24];
  int count = 0;
  std::uint64_t whole = n / divisor;
  do {
    digits[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole);
  while (count) out(digits[--count]);
  out('.');
  std::uint64_t place = divisor / 10;
  for (int i = 0; i < decimals; ++i, place /= 10) out(static_cast<char>('0' + (n / place) % 10));
}

// A double beyond the float range has no float to become (the conversion is undefined); it takes the
// largest float of its sign, which the writers then clamp like an infinity. NaN stays NaN.
float narrowToFloat(double value) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  if (value > static_cast<double>(kLargest)) return kLargest;
  if (value < -static_cast<double>(kLargest)) return -kLargest;
  return static_cast<float>(value);
}

}  // namespace

void lineReset() { length = 0; }

void lineAppendRaw(const char* text) { putRun(text, std::strlen(text)); }

void lineAppendChar(char c) { put(c); }

void lineAppendString(const char* text) {
  if (putShortPlain(text, false, false)) return;
  put('"');
  for (const char* p = text; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c == '\\' || c == '"') {
      put('\\');
      put(static_cast<char>(c));
    } else if (c < 32) {
      put('\\');
      put('u');
      put('0');
      put('0');
      put(kHexDigits[c >> 4]);
      put(kHexDigits[c & 0xf]);
    } else {
      put(static_cast<char>(c));
    }
  }
  put('"');
}

void lineAppendKey(const char* key) {
  bool comma = length > 0 && line[length - 1] != '{' && line[length - 1] != '[';
  if (putShortPlain(key, comma, true)) return;
  if (comma) put(',');
  lineAppendString(key);
  put(':');
}

void lineAppendQuotedKey(const char* quoted, std::size_t quotedLength) {
  const bool comma = length > 0 && line[length - 1] != '{' && line[length - 1] != '[';
  const char* from = comma ? quoted : quoted + 1;
  const std::size_t n = comma ? quotedLength : quotedLength - 1;
  constexpr std::size_t kCopy = kQuotedKeySize - 1;  // from quoted + 1 on, still within the field
  if (length + kCopy < kLineLimit) {
    std::memcpy(line + length, from, kCopy);  // the tail lands in the free part beyond the content
    length += n;
    return;
  }
  for (std::size_t i = 0; i < n; ++i) put(from[i]);  // cut where the general writer cuts
}

void lineAppendBool(bool value) {
  if (length + 5 < kLineLimit) {
    std::memcpy(line + length, value ? "true" : "false", 5);  // "true" with its zero, beyond the length
    length += value ? 4 : 5;
    return;
  }
  if (value) putRun("true", 4);
  else putRun("false", 5);
}

void lineAppendHex16(std::uint64_t value) {
  Piece piece;
  piece.add('"');
  addHexWord(piece, value);
  piece.add('"');
  putPiece(piece);
}

void lineAppendUint(std::uint64_t value) { putUint(value); }

void lineAppendInt(std::int64_t value) {
  auto magnitude = static_cast<std::uint64_t>(value);
  Piece piece;
  if (value < 0) {
    piece.add('-');
    magnitude = 0u - magnitude;
  }
  addUint(piece, magnitude);
  putPiece(piece);
}

void lineAppendIntField(const char* key, std::int64_t value) {
  lineAppendKey(key);
  lineAppendInt(value);
}

void lineAppendBoolField(const char* key, bool value) {
  lineAppendKey(key);
  lineAppendBool(value);
}

void lineAppendFloatField(const char* key, float value) {
  lineAppendKey(key);
  lineAppendFloat(value);
}

void lineAppendFloat(float value) {
  // putFixed's two-decimal form, its digits two at a time: the snapshot writes hundreds of these.
  Piece piece;
  std::uint64_t n = 0;
  if (fixedUnits(value, 1'000'000'000.0f, 100.0f, n, [&](char c) { piece.add(c); })) {
    addUint(piece, n / 100);
    piece.add('.');
    const auto pair = static_cast<std::size_t>(n % 100) * 2;
    piece.add(kPairs.decimal[pair]);
    piece.add(kPairs.decimal[pair + 1]);
  }
  putPiece(piece);
}

void lineAppendFloat4(float value) {
  Piece piece;
  putFixed(value, 1'000'000.0f, 10'000.0f, 10'000, 4, [&](char c) { piece.add(c); });
  putPiece(piece);
}

void lineAppendId(const link::EntityId& id) {
  Piece piece;
  piece.add('"');
  addHexWord(piece, id.first);
  addHexWord(piece, id.second);
  piece.add('"');
  putPiece(piece);
}

void lineAppendBoundedString(const char* field, int size) {
  char text[64];
  int n = 0;
  if (size > 0) {
    int limit = size < 63 ? size : 63;
    for (; n < limit && field[n] != '\0'; ++n) {
      auto c = static_cast<unsigned char>(field[n]);
      text[n] = (c == '\\' || c == '"' || c < 32) ? '?' : static_cast<char>(c);
    }
  }
  text[n] = '\0';
  lineAppendString(text);
}

void lineAppendBusArgs(const std::uint8_t* bytes, int count) {
  put('[');
  int i = 0;
  int values = 0;
  while (count > 0 && i < count && values < 16) {
    if (values > 0) put(',');
    std::uint8_t tag = bytes[i];
    if (tag == 1 && i + 9 <= count) {
      std::uint64_t raw = 0;
      for (int b = 7; b >= 0; --b) raw = (raw << 8) | bytes[i + 1 + b];
      lineAppendInt(static_cast<std::int64_t>(raw));
      i += 9;
    } else if (tag == 2 && i + 9 <= count) {
      double d;
      std::memcpy(&d, bytes + i + 1, 8);
      lineAppendFloat(narrowToFloat(d));
      i += 9;
    } else if (tag == 3 && i + 2 <= count) {
      lineAppendRaw(bytes[i + 1] ? "true" : "false");
      i += 2;
    } else if (tag == 4 && i + 3 <= count && i + 3 + (bytes[i + 1] | (bytes[i + 2] << 8)) <= count) {
      int textLength = bytes[i + 1] | (bytes[i + 2] << 8);
      char text[200];
      int kept = textLength < 199 ? textLength : 199;
      for (int k = 0; k < kept; ++k) {
        auto c = bytes[i + 3 + k];
        text[k] = c < 33 ? ' ' : static_cast<char>(c);
      }
      text[kept] = '\0';
      lineAppendString(text);
      i += 3 + textLength;
    } else if (tag == 5 && i + 13 <= count) {
      float v[3];
      std::memcpy(v, bytes + i + 1, 12);
      put('[');
      lineAppendFloat(v[0]);
      put(',');
      lineAppendFloat(v[1]);
      put(',');
      lineAppendFloat(v[2]);
      put(']');
      i += 13;
    } else {
      lineAppendRaw("null");
      break;
    }
    ++values;
  }
  put(']');
}

void lineBegin(link::MessageType type) {
  length = 0;
  put('{');
  lineAppendKey("t");
  lineAppendString(link::messageType(type));
}

void lineSend() {
  if (!linkOpen()) return;
  line[length++] = '\n';  // always fits: put() keeps the last byte free
  linkQueueLine(line, static_cast<std::size_t>(length));
  --length;  // the line stays as built for whoever looks at it next
}

const char* lineData() { return line; }
std::size_t lineLength() { return static_cast<std::size_t>(length); }

char* hudText() { return hud; }

void hudClear() {
  hudUsed = 0;
  hud[0] = '\0';
}

std::size_t hudLength() { return hudUsed; }

void hudAppendChar(char c) {
  if (hud[0] == '\0') hudUsed = 0;  // emptied by a caller that wrote the zero itself
  // Every byte only while it fits with the closing zero.
  if (hudUsed + 1 < kHudTextSize) {
    hud[hudUsed++] = c;
    hud[hudUsed] = '\0';
  }
}

void hudAppendText(const char* text) {
  if (hud[0] == '\0') hudUsed = 0;
  while (*text && hudUsed + 1 < kHudTextSize) hud[hudUsed++] = *text++;
  hud[hudUsed] = '\0';
}

void hudAppendFloat4(float value) {
  // The four-decimal writer's rules: NaN and infinity would otherwise be cast to an integer. Written into
  // a few bytes first, then appended at once (a draw list holds thousands of these).
  char digits[32];
  int n = 0;
  putFixed(value, 1'000'000.0f, 10'000.0f, 10'000, 4, [&](char c) { digits[n++] = c; });
  if (hud[0] == '\0') hudUsed = 0;
  for (int i = 0; i < n && hudUsed + 1 < kHudTextSize; ++i) hud[hudUsed++] = digits[i];
  hud[hudUsed] = '\0';
}

}  // namespace corvane::plugin
