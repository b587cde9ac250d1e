#include "program/base/jsonwriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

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

void JsonWriter::newline(std::size_t level) {
  out_ += '\n';
  out_.append(level * static_cast<std::size_t>(style_.indent), ' ');
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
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

void JsonWriter::close(char bracket) {
  bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty && style_.indent >= 0) newline(levels_.size());
  out_ += bracket;
}

void JsonWriter::plainKey(std::string_view name) {
  Level& level = levels_.back();
  const bool comma = !level.empty;
  level.empty = false;
  afterKey_ = true;
  if (style_.indent >= 0) {
    if (comma) out_ += ',';
    newline(levels_.size());
    out_ += '"';
    out_ += name;
    out_ += "\": ";
    return;
  }
  // One step for the comma, the quoted key and the colon: the stores write millions of keys.
  put(name.size() + 4, [&](char* p) {
    char* q = p;
    if (comma) *q++ = ',';
    *q++ = '"';
    if (!name.empty()) std::memcpy(q, name.data(), name.size());  // an empty view may hold no pointer
    q += name.size();
    *q++ = '"';
    *q++ = ':';
    return static_cast<std::size_t>(q - p);
  });
}

void JsonWriter::endObject() { close('}'); }

void JsonWriter::beginArray() {
  beforeValue();
  out_ += '[';
  levels_.push_back({false});
}

void JsonWriter::endArray() { close(']'); }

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

void JsonWriter::string(std::string_view text) {
  beforeValue();
  quoted(text);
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

}  // namespace

void JsonWriter::quoted(std::string_view text) {
  const bool html = style_.escapeHtml;
  const auto& plain = kPlain[html ? 1 : 0];
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  // Sixteen and eight bytes at a time while none of them needs a look, then byte by byte up to the first
  // that does.
  std::size_t i = 0;
  while (i + 16 <= size && !needsLook(bytes + i, html) && !needsLook(bytes + i + 8, html)) i += 16;
  while (i + 8 <= size && !needsLook(bytes + i, html)) i += 8;
  while (i < size && plain[bytes[i]]) ++i;
  if (i < size) return quotedFrom(text, i);
  // Most texts need no escape: quotes and bytes in one step.
  put(size + 2, [&](char* p) {
    p[0] = '"';
    if (size) std::memcpy(p + 1, text.data(), size);  // an empty view may hold no pointer
    p[size + 1] = '"';
    return size + 2;
  });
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
