#include "program/base/jsonwriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "program/base/text.h"

namespace corvane {
namespace {

// Whether any of the eight bytes at p is a control character, a quote, a backslash, not ASCII, or
// (html) one of <, > and &.
[[gnu::always_inline]] inline bool needsLook(const unsigned char* p, bool html) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  auto zeroByte = [&](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  auto equal = [&](unsigned char c) { return zeroByte(w ^ (kOnes * c)); };
  std::uint64_t hit = (w & kHigh) | ((w - kOnes * 0x20) & ~w & kHigh) | equal('"') | equal('\\');
  if (html) hit |= equal('<') | equal('>') | equal('&');
  return hit != 0;
}

// Go's shortest round trip: plain notation between 1e-6 and 1e21, else an exponent without a
// leading zero ("1e-7").
bool appendGoNumber(std::string& out, double value) {
  if (!std::isfinite(value)) return false;
  char buffer[64];
  double magnitude = std::fabs(value);
  bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 plain ? std::chars_format::fixed : std::chars_format::scientific);
  if (ec != std::errc{}) return false;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  auto e = text.find('e');
  if (!plain && e != std::string_view::npos && e + 2 < text.size() && text[e + 2] == '0') {
    out.append(text.substr(0, e + 2));
    out.append(text.substr(e + 3));
  } else {
    out.append(text);
  }
  return true;
}

}  // namespace

void JsonWriter::makeRoom(std::size_t most) { out_.reserve(std::max(out_.size() + most, 2 * out_.capacity())); }

void JsonWriter::newline(std::size_t level) {
  out_ += '\n';
  out_.append(level * static_cast<std::size_t>(style_.indent), ' ');
}

void JsonWriter::beforeListedValue() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) out_ += ',';
  level.empty = false;
  if (style_.indent >= 0) newline(levels_.size());
}

void JsonWriter::beginObject() {
  beforeValue();
  out_ += '{';
  levels_.push_back({true});
}

void JsonWriter::continueObject(bool hasMembers) { levels_.push_back({true, !hasMembers}); }

void JsonWriter::key(std::string_view name) {
  Level& level = levels_.back();
  if (!level.empty) out_ += ',';
  level.empty = false;
  if (style_.indent >= 0) newline(levels_.size());
  quoted(name);
  out_ += style_.indent >= 0 ? ": " : ":";
  afterKey_ = true;
}

void JsonWriter::closeIndented(char bracket) {
  newline(levels_.size());
  out_ += bracket;
}

void JsonWriter::indentedPlainKey(std::string_view name, bool comma) {
  if (comma) out_ += ',';
  newline(levels_.size());
  out_ += '"';
  out_ += name;
  out_ += "\": ";
}

void JsonWriter::beginArray() {
  beforeValue();
  out_ += '[';
  levels_.push_back({false});
}

void JsonWriter::null() {
  beforeValue();
  out_ += "null";
}

void JsonWriter::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::integer(std::int64_t value) {
  beforeValue();
  put(24, [&](char* p) { return static_cast<std::size_t>(std::to_chars(p, p + 24, value).ptr - p); });
}

void JsonWriter::unsignedInteger(std::uint64_t value) {
  beforeValue();
  put(24, [&](char* p) { return static_cast<std::size_t>(std::to_chars(p, p + 24, value).ptr - p); });
}

void JsonWriter::number(double value) {
  beforeValue();
  if (style_.numbers == JsonStyle::Numbers::Go) {
    if (!appendGoNumber(out_, value)) ok_ = false;
    return;
  }
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  std::array<char, 64> buffer{};
  char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out_.append(buffer.data(), end);
}

void JsonWriter::shortFloat(float value) {
  if (!std::isfinite(value) || style_.numbers == JsonStyle::Numbers::Go) return number(value);
  beforeValue();
  std::array<char, 32> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out_.append(buffer.data(), ec == std::errc() ? end : buffer.data());
}

namespace {

// Bytes that need a look: the ones to escape, and the start of every multi-byte sequence.
constexpr auto kPlain = [] {
  std::array<std::array<bool, 256>, 2> plain{};
  for (int html = 0; html < 2; ++html)
    for (int c = 0x20; c < 0x80; ++c)
      plain[html][c] = c != '"' && c != '\\' && !(html && (c == '<' || c == '>' || c == '&'));
  return plain;
}();

// Whether any of the four bytes at p needs a look, as needsLook.
[[gnu::always_inline]] inline bool needsLook4(const unsigned char* p, bool html) {
  constexpr std::uint32_t kOnes = 0x01010101u, kHigh = 0x80808080u;
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  auto zeroByte = [&](std::uint32_t x) { return (x - kOnes) & ~x & kHigh; };
  auto equal = [&](unsigned char c) { return zeroByte(w ^ (kOnes * c)); };
  std::uint32_t hit = (w & kHigh) | ((w - kOnes * 0x20) & ~w & kHigh) | equal('"') | equal('\\');
  if (html) hit |= equal('<') | equal('>') | equal('&');
  return hit != 0;
}

#if defined(__SSE2__)
// Whether any of the sixteen bytes at p needs a look, as needsLook.
template <bool Html>
[[gnu::always_inline]] inline bool needsLook16(const unsigned char* p) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed, below 0x20 holds the control characters and every byte of 0x80 and above.
  __m128i hit =
      _mm_or_si128(_mm_cmplt_epi8(b, _mm_set1_epi8(0x20)),
                   _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('"')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\\'))));
  if constexpr (Html)
    hit = _mm_or_si128(
        hit, _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('<')),
                          _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('>')), _mm_cmpeq_epi8(b, _mm_set1_epi8('&')))));
  return _mm_movemask_epi8(hit) != 0;
}
#else
template <bool Html>
[[gnu::always_inline]] inline bool needsLook16(const unsigned char* p) {
  return needsLook(p, Html) || needsLook(p + 8, Html);
}
#endif

// Copies the size bytes at from to to while none of them needs a look, in blocks of which the last overlaps
// the one before (no byte past the text is read): size when all were copied, else a place at or before the
// first that needs a look.
template <bool Html>
std::size_t copyPlain(const unsigned char* from, char* to, std::size_t size) {
  if (size >= 16) {
    for (std::size_t i = 0; i + 16 <= size; i += 16) {
      if (needsLook16<Html>(from + i)) return i;
      std::memcpy(to + i, from + i, 16);
    }
    if (needsLook16<Html>(from + size - 16)) return size - 16;
    std::memcpy(to + size - 16, from + size - 16, 16);
    return size;
  }
  if (size >= 8) {
    if (needsLook(from, Html) || needsLook(from + size - 8, Html)) return 0;
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
    return size;
  }
  if (size >= 4) {
    if (needsLook4(from, Html) || needsLook4(from + size - 4, Html)) return 0;
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
    return size;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (!kPlain[Html ? 1 : 0][from[i]]) return i;
    to[i] = static_cast<char>(from[i]);
  }
  return size;
}

}  // namespace

void JsonWriter::quoted(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  // Most texts need no escape: the quotes and the bytes in one step, the bytes checked as they are copied.
  std::size_t look = size;
  put(size + 2, [&](char* p) {
    look = style_.escapeHtml ? copyPlain<true>(bytes, p + 1, size) : copyPlain<false>(bytes, p + 1, size);
    if (look < size) return std::size_t{0};
    p[0] = '"';
    p[size + 1] = '"';
    return size + 2;
  });
  if (look < size) quotedFrom(text, look);
}

// The rest of quoted, from the first byte that needs a look; the ones before it are plain.
void JsonWriter::quotedFrom(std::string_view text, std::size_t from) {
  const auto& plain = kPlain[style_.escapeHtml ? 1 : 0];
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t start = out_.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  out_ += '"';
  std::size_t run = 0, i = from;
  while (i < size) {
    while (i + 8 <= size && !needsLook(bytes + i, style_.escapeHtml)) i += 8;
    while (i < size && plain[bytes[i]]) ++i;
    if (i >= size) break;
    unsigned char c = bytes[i];
    if (c >= 0x80) {
      std::size_t n = utf8Length(bytes + i, bytes + size);
      if (n == 0) {
        out_.resize(start);
        return quotedIllFormed(text);
      }
      i += n;
      continue;
    }
    out_.append(text.data() + run, i - run);
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      case '<': out_ += "\\u003c"; break;
      case '>': out_ += "\\u003e"; break;
      case '&': out_ += "\\u0026"; break;
      default: {
        const char unicode[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out_.append(unicode, sizeof unicode);
      }
    }
    run = ++i;
  }
  out_.append(text.data() + run, size - run);
  out_ += '"';
}

// Ill-formed UTF-8 is replaced the way the tree's writer replaces it; rare enough to take its path.
void JsonWriter::quotedIllFormed(std::string_view text) {
  std::string dumped = nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!style_.escapeHtml) {
    out_ += dumped;
    return;
  }
  for (char c : dumped) {
    switch (c) {
      case '<': out_ += "\\u003c"; break;
      case '>': out_ += "\\u003e"; break;
      case '&': out_ += "\\u0026"; break;
      default: out_ += c;
    }
  }
}

}  // namespace corvane
