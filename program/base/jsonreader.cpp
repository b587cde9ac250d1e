/*
 * Reads JSON through a cursor, p_, that moves from begin_ to end_; the header's inline methods
 * take the usual shapes and hand the rest over here with the token still unread. A caller peeks at
 * the kind, reads or skips the value, and steps through an opened container with nextMember or
 * nextElement until one answers false. open, those two and skipValue share depth_, the container
 * bits and afterOpen_, which lets a first item come without a comma. A failure is kept in error_
 * and moves the cursor to the end, so a false answer means "closed" only while failed() is false.
 */
#include "program/base/jsonreader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "program/base/text.h"

namespace corvane {
using jsonreaderdetail::isDigit;
using jsonreaderdetail::plainRun;
namespace {

// Five 64-bit words give the bits 0 to 319; depth 319 is word 4, bit 63, and one level more would
// index past the array.
constexpr int kMaxTrackedDepth = 319;  // what the container bits hold

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes cp as one to four bytes, lead byte first. U+20AC takes the three-byte branch and becomes
// E2 82 AC. scanString joins or refuses surrogates before it calls this, so none is encoded here.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string_view jsonKindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Boolean: return "boolean";
    case JsonKind::Number: return "number";
    case JsonKind::String: return "string";
    case JsonKind::Object: return "object";
    case JsonKind::Array: return "array";
    case JsonKind::Invalid: break;
  }
  return "discarded";
}

// The text is not copied: it must outlive the reader and any view into it. A larger depthLimit is
// cut down to what the container bits can record.
JsonReader::JsonReader(std::string_view text, int depth, int depthLimit)
    : begin_(text.data()),
      p_(text.data()),
      end_(text.data() + text.size()),
      depth_(depth),
      limit_(std::min(depthLimit, kMaxTrackedDepth)) {
  // Only a text that starts at depth 0 may carry the mark. begin_ stays in front of it, so its
  // three bytes count as columns in an error on the first line.
  if (depth == 0 && text.size() >= 1 && static_cast<unsigned char>(text[0]) == 0xEF) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
      p_ += 3;
    else fail("invalid byte-order mark");
  }
}

void JsonReader::fail(std::string_view what) {
  if (failed_) return;
  failed_ = true;
  // Line and column are worth their count only when something went wrong.
  int line = 1, column = 1;
  for (const char* c = begin_; c < p_ && c < end_; ++c) {
    if (*c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  error_ = fmt::format("parse error at line {}, column {}: {}", line, column, what);
  p_ = end_;
}

// Stops at any byte that is not JSON white space, including other control characters, and still
// answers true; the caller then refuses that byte as unexpected.
bool JsonReader::skipSpaceSlow() {
  while (p_ < end_ && isSpace(*p_)) ++p_;
  return p_ < end_;
}

// Reached when the inline peek has no answer: after a failure, at the end of the text, or at a
// byte that starts no value.
JsonKind JsonReader::peekSlow() {
  if (failed_) return JsonKind::Invalid;
  if (!skipSpace()) {
    fail("unexpected end of input; expected a value");
    return JsonKind::Invalid;
  }
  switch (*p_) {
    case '{': return JsonKind::Object;
    case '[': return JsonKind::Array;
    case '"': return JsonKind::String;
    case 't':
    case 'f': return JsonKind::Boolean;
    case 'n': return JsonKind::Null;
    default:
      if (*p_ == '-' || isDigit(*p_)) return JsonKind::Number;
  }
  fail("unexpected character; expected a value");
  return JsonKind::Invalid;
}

// Callers have already peeked, so p_ stands on the bracket. The limit is tested before anything
// changes: with a limit of 128, the 128th level opens and the 129th fails.
bool JsonReader::open(bool object) {
  if (failed_) return false;
  if (depth_ >= limit_) {
    fail(fmt::format("nested deeper than {} levels", limit_));
    return false;
  }
  ++p_;
  ++depth_;
  auto& word = containers_[depth_ / 64];
  auto bit = std::uint64_t{1} << (depth_ % 64);
  // An array must clear its bit, because an object closed earlier at the same depth may have left
  // it set. Depth 70 uses word 1, bit 6.
  word = object ? (word | bit) : (word & ~bit);
  afterOpen_ = true;
  return true;
}

bool JsonReader::beginObject() {
  if (peek() != JsonKind::Object) {
    // When peek itself failed, its message stays, since fail keeps the first one.
    fail("expected an object");
    return false;
  }
  return open(true);
}

bool JsonReader::beginArray() {
  if (peek() != JsonKind::Array) {
    fail("expected an array");
    return false;
  }
  return open(false);
}

// The caller has already cleared afterOpen_, so first carries its old value. On success p_ stands
// just after the colon, and the value is left for the next read.
bool JsonReader::nextMemberSlow(std::string_view& key, bool first) {
  if (!skipSpace()) {
    fail("unexpected end of input; expected '}'");
    return false;
  }
  if (*p_ == '}') {
    ++p_;
    --depth_;
    return false;
  }
  if (!first) {
    if (*p_ != ',') {
      fail("expected ',' or '}'");
      return false;
    }
    ++p_;
    if (!skipSpace()) {
      fail("unexpected end of input; expected a key");
      return false;
    }
  }
  // After a comma only a key will do, so {"a":1,} fails here instead of closing.
  if (*p_ != '"') {
    fail(first ? "expected a key or '}'" : "expected a key");
    return false;
  }
  if (!readString(key)) return false;
  if (!skipSpace() || *p_ != ':') {
    fail("expected ':'");
    return false;
  }
  ++p_;
  return true;
}

// Reads the string at p_ (its opening quote); the text goes to out when out is given.
bool JsonReader::scanString(std::string* out) {
  if (failed_) return false;
  ++p_;
  const char* start = p_;
  // The common case: plain ASCII up to the closing quote.
  p_ = plainRun(p_, end_);
  // assign also drops what the target held before, which matters for scratch_, as it is reused
  // from string to string.
  if (out) out->assign(start, p_);
  while (p_ < end_) {
    auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c < 0x20) {
      fail("control character in a string; it must be escaped");
      return false;
    }
    if (c >= 0x80) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(p_);
      std::size_t n = utf8Length(bytes, bytes + (end_ - p_));
      if (n == 0) {
        fail("ill-formed UTF-8 in a string");
        return false;
      }
      if (out) out->append(p_, n);
      p_ += n;
      continue;
    }
    // Plain text after an escape or a multi-byte character. The byte at p_ is known to be plain,
    // so the run is at least one byte long and the loop moves on.
    if (c != '\\') {
      const char* run = p_;
      p_ = plainRun(p_, end_);
      if (out) out->append(run, p_);
      continue;
    }
    if (++p_ >= end_) break;
    char e = *p_++;
    char plain = 0;
    switch (e) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: fail("invalid escape in a string"); return false;
    }
    if (e != 'u') {
      if (out) *out += plain;
      continue;
    }
    // Gives the value of four hex digits, or -1 with p_ unmoved when there are too few bytes or
    // one is no hex digit.
    auto hex4 = [&]() -> long {
      if (end_ - p_ < 4) return -1;
      long v = 0;
      for (int i = 0; i < 4; ++i) {
        int h = hexValue(p_[i]);
        if (h < 0) return -1;
        v = v * 16 + h;
      }
      p_ += 4;
      return v;
    };
    long cp = hex4();
    if (cp < 0) {
      fail("'\\u' must be followed by 4 hexadecimal digits");
      return false;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // Staying at -1 covers a missing or malformed second escape, so the one range test below
      // refuses those as well as a wrong value.
      long low = -1;
      if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
        p_ += 2;
        low = hex4();
      }
      if (low < 0xDC00 || low > 0xDFFF) {
        fail("surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
        return false;
      }
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      fail("surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
      return false;
    }
    if (out) appendUtf8(*out, static_cast<std::uint32_t>(cp));
  }
  fail("unexpected end of input in a string");
  return false;
}

// The view points into scratch_, so the next key or string that needs the copy overwrites it.
bool JsonReader::readStringSlow(std::string_view& out) {
  if (!scanString(&scratch_)) return false;
  out = scratch_;
  return true;
}

// Starts again at start, whatever the inline attempt has read. p_ ends at the first byte that
// cannot continue the number, and the next structural call judges that byte.
bool JsonReader::scanNumberSlow(const char* start, JsonNumber* out) {
  p_ = start;
  bool negative = *p_ == '-';
  if (negative) ++p_;
  if (p_ >= end_ || !isDigit(*p_)) {
    fail("invalid number; expected a digit");
    return false;
  }
  // The digits are read as they are checked; the slow paths below start again from the text.
  std::uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  auto digit = [&] {
    // Nineteen digits always fit 64 unsigned bits. Later ones are counted but not added, and the
    // branches that use mantissa ask for 18 digits or fewer.
    if (++digits <= 19) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p_ - '0');
    ++p_;
  };
  // A leading zero stands alone: "012" reads as 0 and leaves p_ on the '1', which the next
  // structural call or finish refuses.
  if (*p_ == '0') {
    digit();
  } else {
    while (p_ < end_ && isDigit(*p_)) digit();
  }
  bool whole = true, exponent = false;
  if (p_ < end_ && *p_ == '.') {
    whole = false;
    ++p_;
    if (p_ >= end_ || !isDigit(*p_)) {
      fail("invalid number; expected a digit after '.'");
      return false;
    }
    while (p_ < end_ && isDigit(*p_)) digit(), ++fraction;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    whole = false;
    exponent = true;
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ >= end_ || !isDigit(*p_)) {
      fail("invalid number; expected a digit in the exponent");
      return false;
    }
    while (p_ < end_ && isDigit(*p_)) ++p_;
  }
  if (!out) return true;
  // Eighteen digits also fit a signed 64-bit integer, so the negation cannot overflow.
  if (whole && digits <= 18) {
    if (negative) {
      out->form = JsonNumber::Form::Integer;
      out->i = -static_cast<std::int64_t>(mantissa);
    } else {
      out->form = JsonNumber::Form::Unsigned;
      out->u = mantissa;
    }
    return true;
  }
  // Longer whole numbers may still fit: -9223372036854775808 becomes an Integer, while
  // 18446744073709551616 is one past the unsigned range and goes on as a Float.
  if (whole) {
    if (negative) {
      auto [end, ec] = std::from_chars(start, p_, out->i);
      if (ec == std::errc{} && end == p_) {
        out->form = JsonNumber::Form::Integer;
        return true;
      }
    } else {
      auto [end, ec] = std::from_chars(start, p_, out->u);
      if (ec == std::errc{} && end == p_) {
        out->form = JsonNumber::Form::Unsigned;
        return true;
      }
    }
    // Too large for 64 bits: a float, as the document tree holds it.
  }
  out->form = JsonNumber::Form::Float;
  // Fifteen digits stay below 2^53, and fraction is smaller than digits, so it stays inside the
  // table. 12.50 has mantissa 1250 and fraction 2, giving 1250 / 100 = 12.5.
  if (!exponent && digits <= 15) {
    // Clinger's fast path: both operands are exact, so the one rounding of the division is the
    // correctly rounded value that the slow path finds too.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double d = static_cast<double>(mantissa) / kPowers[fraction];
    out->d = negative ? -d : d;
    return true;
  }
  double d = 0;
  auto [end, ec] = std::from_chars(start, p_, d);
  // from_chars reports too large and too small with the same code, and strtod tells them apart:
  // 1e-400 becomes 0 and is kept, 1e400 becomes infinity and fails the test below. The copy
  // supplies the terminating NUL that strtod needs.
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as (nearly) zero; overflow is refused as the tree's parser refuses it.
    std::string copy(start, p_);
    d = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc{} || end != p_) {
    fail("invalid number");
    return false;
  }
  if (!std::isfinite(d)) {
    fail("number overflow");
    return false;
  }
  out->d = d;
  return true;
}

// Uses depth_ in place of a call stack. For [1,{"a":2}] from depth 0 it goes to 1, then 2 at the
// brace, and back to 1 and 0 as they close. Skipped keys may pass through scratch_, so an escaped
// key or string read earlier must be copied first if it is still needed.
bool JsonReader::skipValue() {
  const int base = depth_;
  std::string_view key;
  for (;;) {
    switch (peek()) {
      case JsonKind::Object:
        if (!open(true)) return false;
        break;
      case JsonKind::Array:
        if (!open(false)) return false;
        break;
      case JsonKind::String:
        if (!scanString(nullptr)) return false;
        break;
      case JsonKind::Number:
        if (!scanNumber(nullptr)) return false;
        break;
      case JsonKind::Boolean:
        // peek judged by the first letter alone; literal checks the whole word.
        if (!(*p_ == 't' ? literal("true") : literal("false"))) return false;
        break;
      case JsonKind::Null:
        if (!literal("null")) return false;
        break;
      case JsonKind::Invalid: return false;
    }
    // Find the next value to skip, closing the containers that end on the way.
    for (;;) {
      if (depth_ <= base) return !failed_;
      bool more = isObjectAt(depth_) ? nextMember(key) : nextElement();
      // nextMember and nextElement answer false both on closing and on failure, so this must be
      // asked before false is taken to mean that the container closed.
      if (failed_) return false;
      if (more) break;
    }
  }
}

// Peeking first moves p_ past leading white space, so the view runs from the value's first byte to
// its last. It points into the text, and since no value is empty, an empty view means failure.
std::string_view JsonReader::skipValueText() {
  if (peek() == JsonKind::Invalid) return {};
  const char* start = p_;
  if (!skipValue()) return {};
  return std::string_view(start, static_cast<std::size_t>(p_ - start));
}

// Looks only at the remaining text, not at depth_, so the outermost value must have been read to
// its end before this is called.
bool JsonReader::finish() {
  if (failed_) return false;
  // A NUL byte ends the text, as it does for the tree's parser.
  if (skipSpace() && *p_ != '\0') {
    fail("unexpected text after the value");
    return false;
  }
  return true;
}

}  // namespace corvane
