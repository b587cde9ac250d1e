#pragma once
// A pull reader of JSON text: the stores and the game link decode straight from the text into their
// records (jsonstream.h) without a document tree in between. It accepts exactly what nlohmann's parser
// accepts (strict UTF-8, no comments, a leading byte-order mark, nothing after the value), and refuses
// nesting deeper than its limit: a file or line of a million "[" must cost an error, not the stack.
// Nothing in here recurses.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace corvane {

// How deep objects and arrays may nest in anything the program reads from outside.
inline constexpr int kJsonDepthLimit = 128;

enum class JsonKind : std::uint8_t { Null, Boolean, Number, String, Object, Array, Invalid };

// The name a document tree gives the kind ("number", "object", ...), as type errors quote it.
std::string_view jsonKindName(JsonKind kind);

struct JsonNumber {
  enum class Form : std::uint8_t { Unsigned, Integer, Float };
  Form form = Form::Unsigned;  // as nlohmann would hold it: whole numbers that fit 64 bits are integers
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};

// Not thread-safe; one reader per text. After the first failure every call answers false or Invalid,
// so decoding loops end at once; error() says what and where.
class JsonReader {
 public:
  // depth: the nesting the text starts at (a value taken out of a larger text keeps counting).
  explicit JsonReader(std::string_view text, int depth = 0, int depthLimit = kJsonDepthLimit);

  // Skips white space; the kind of the next value (Invalid, and failed, when there is none).
  [[gnu::always_inline]] JsonKind peek() {
    if (!failed_ && skipSpace()) {
      switch (*p_) {
        case '"': return JsonKind::String;
        case '{': return JsonKind::Object;
        case '[': return JsonKind::Array;
        case 't':
        case 'f': return JsonKind::Boolean;
        case 'n': return JsonKind::Null;
        default:
          if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return JsonKind::Number;
      }
    }
    return peekSlow();
  }
  // Consume '{' / '['; false when the nesting limit is passed.
  bool beginObject();
  bool beginArray();
  // The next member's key (valid until the next call), or false when the object closed (consumed).
  bool nextMember(std::string_view& key);
  // The same, told the key that most likely comes (expected, and its bytes as a word with those past
  // it zeroed, 0 for a key over eight bytes): matched says the key is that one, read in one compare.
  bool nextMember(std::string_view& key, std::string_view expected, std::uint64_t word, bool& matched);
  // Whether another element follows, or false when the array closed (consumed).
  bool nextElement();

  bool readString(std::string& out);
  bool readString(std::string_view& out);  // valid until the next call
  bool readNumber(JsonNumber& out);
  bool readBoolean(bool& out);
  // Reads true or false written plainly where the reader stands; false, with nothing read, otherwise.
  bool readPlainBoolean(bool& out) {
    if (failed_ || end_ - p_ < 5) return false;
    if (std::memcmp(p_, "true", 4) == 0) {
      out = true;
      p_ += 4;
      return true;
    }
    if (std::memcmp(p_, "false", 5) == 0) {
      out = false;
      p_ += 5;
      return true;
    }
    return false;
  }
  bool readNull();
  // Skips one whole value of any kind, checking it as strictly as reading would.
  bool skipValue();
  // Skips one value and hands back its text.
  std::string_view skipValueText();
  // Nothing but white space may follow the value.
  bool finish();

  // Whether a view handed out points into the text (and stays valid), not into the scratch copy.
  bool inText(std::string_view view) const { return view.data() >= begin_ && view.data() <= end_; }

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  // Fails at the current position (the first failure is kept).
  void fail(std::string_view what);
  int depth() const { return depth_; }
  int depthLimit() const { return limit_; }
  // Set by a decoder that cannot give the answer a document tree would (see decodeLine).
  void markConflict() { conflict_ = true; }
  bool conflict() const { return conflict_; }

 private:
  bool skipSpace() {
    // JSON text between tokens is mostly no space at all.
    if (p_<end_&& static_cast<unsigned char>(*p_)> ' ') return true;
    return skipSpaceSlow();
  }
  bool skipSpaceSlow();
  JsonKind peekSlow();
  bool nextMemberSlow(std::string_view& key, bool first);
  bool readStringSlow(std::string_view& out);
  bool scanNumberSlow(const char* start, JsonNumber* out);
  bool open(bool object);
  bool scanString(std::string* out);
  bool scanNumber(JsonNumber* out);
  bool literal(std::string_view word);
  bool isObjectAt(int depth) const { return (containers_[depth / 64] >> (depth % 64)) & 1u; }

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_;
  int limit_;
  bool afterOpen_ = false;  // the container just opened has had no member or element yet
  bool failed_ = false;
  bool conflict_ = false;
  std::uint64_t containers_[5] = {};  // bit d: the container at depth d is an object (depth <= 320)
  std::string error_;
  std::string scratch_;  // keys and strings that hold escapes
};

// The paths every value of a line takes are defined here, so the decoders inline them.

namespace jsonreaderdetail {
// Bytes that may stand in a string as they are and end no run: not '"', '\\', a control character
// or a byte of 0x80 and above.
inline constexpr auto kPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

// The end of the run of plain string bytes at p, eight bytes at a time: the first byte that ends the
// run is found from the word's mask, so keys of any length cost no guess at where they end.
inline const char* plainRun(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  auto zeroByte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    // Each test may mark bytes above its first true mark (a borrow runs upward), never below it, so
    // the lowest mark of all is the first byte that is not plain.
    std::uint64_t hit =
        (w & kHigh) | ((w - kOnes * 0x20) & ~w & kHigh) | zeroByte(w ^ (kOnes * '"')) | zeroByte(w ^ (kOnes * '\\'));
    if (hit) return p + (std::countr_zero(hit) >> 3);
    p += 8;
  }
  while (p < end && kPlainByte[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace jsonreaderdetail

[[gnu::always_inline]] inline bool JsonReader::nextMember(std::string_view& key) {
  if (failed_) return false;
  bool first = afterOpen_;
  afterOpen_ = false;
  // The usual shape: a comma (or nothing after the opening brace), a plain key, a colon.
  if (end_ - p_ >= 2) {
    const char* q = p_;
    if (!first && *q == ',') ++q;
    if ((q != p_ || first) && *q == '"') {
      const char* start = q + 1;
      const char* close = jsonreaderdetail::plainRun(start, end_);
      if (end_ - close >= 2 && close[0] == '"' && close[1] == ':') {
        key = std::string_view(start, static_cast<std::size_t>(close - start));
        p_ = close + 2;
        return true;
      }
    }
  }
  return nextMemberSlow(key, first);
}

[[gnu::always_inline]] inline bool JsonReader::nextMember(std::string_view& key, std::string_view expected,
                                                          std::uint64_t word, bool& matched) {
  matched = false;
  // Room for a comma, the quotes, eight bytes of key and the colon.
  if (!failed_ && word != 0 && end_ - p_ >= 12) {
    const char* q = p_;
    if (!afterOpen_ && *q == ',') ++q;
    if ((q != p_ || afterOpen_) && *q == '"') {
      std::uint64_t w;
      std::memcpy(&w, q + 1, 8);
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
      const std::size_t n = expected.size();
      const std::uint64_t mask = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
      if ((w & mask) == word && q[1 + n] == '"' && q[2 + n] == ':') {
        afterOpen_ = false;
        key = std::string_view(q + 1, n);
        p_ = q + 3 + n;
        matched = true;
        return true;
      }
    }
  }
  return nextMember(key);
}

inline bool JsonReader::nextElement() {
  if (failed_) return false;
  if (!skipSpace()) {
    fail("unexpected end of input; expected ']'");
    return false;
  }
  bool first = afterOpen_;
  afterOpen_ = false;
  if (*p_ == ']') {
    ++p_;
    --depth_;
    return false;
  }
  if (!first) {
    if (*p_ != ',') {
      fail("expected ',' or ']'");
      return false;
    }
    ++p_;
  }
  return true;
}

inline bool JsonReader::readString(std::string& out) {
  if (peek() != JsonKind::String) {
    fail("expected a string");
    return false;
  }
  const char* start = p_ + 1;
  const char* q = jsonreaderdetail::plainRun(start, end_);
  if (q < end_ && *q == '"') {
    out.assign(start, q);
    p_ = q + 1;
    return true;
  }
  return scanString(&out);
}

[[gnu::always_inline]] inline bool JsonReader::readString(std::string_view& out) {
  if (peek() != JsonKind::String) {
    fail("expected a string");
    return false;
  }
  // Plain strings are handed out in place; only those with escapes or a late surprise are copied.
  const char* start = p_ + 1;
  const char* q = jsonreaderdetail::plainRun(start, end_);
  if (q < end_ && *q == '"') {
    out = std::string_view(start, static_cast<std::size_t>(q - start));
    p_ = q + 1;
    return true;
  }
  return readStringSlow(out);
}

namespace jsonreaderdetail {
// Reads the run of digits at q into mantissa (digits counted; the value is only kept while it has at
// most 15 of them), eight bytes at a time where the text has them, so the run's length costs no guess.
inline const char* digitRun(const char* q, const char* end, std::uint64_t& mantissa, int& digits) {
  static constexpr std::uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  while (end - q >= 8) {
    std::uint64_t w;
    std::memcpy(&w, q, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    std::uint64_t t = w - 0x3030303030303030ull;
    // A byte is no digit when t's byte is over 9; as in plainRun, the lowest mark is exact.
    std::uint64_t other = (t | (t + 0x7676767676767676ull)) & 0x8080808080808080ull;
    int n = other ? std::countr_zero(other) >> 3 : 8;
    if (n == 0) return q;
    // The n digits, first in the lowest byte, moved up so that zeros lead; then pairs, fours, eights.
    std::uint64_t v = t << (64 - 8 * n);
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    v = (v * 10000 + (v >> 32)) & 0x00000000FFFFFFFFull;
    mantissa = mantissa * kPowers[n] + v;
    digits += n;
    q += n;
    if (n < 8) return q;
  }
  while (q < end && isDigit(*q)) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q++ - '0'), ++digits;
  return q;
}
}  // namespace jsonreaderdetail

[[gnu::always_inline]] inline bool JsonReader::scanNumber(JsonNumber* out) {
  using jsonreaderdetail::digitRun;
  const char* start = p_;
  const char* q = p_;
  bool negative = *q == '-';
  if (negative) ++q;
  // The usual number: up to 15 digits with or without a fraction, no exponent, no leading zero
  // before more digits. Anything else is read by the slow path from the start.
  std::uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  const char* whole = q;
  q = digitRun(q, end_, mantissa, digits);
  if (digits > 0 && (*whole != '0' || digits == 1)) {
    bool integer = true;
    if (q < end_ && *q == '.') {
      integer = false;
      const char* after = q + 1;
      q = digitRun(after, end_, mantissa, digits);
      fraction = static_cast<int>(q - after);
    }
    bool plainEnd = q == end_ || !(*q == 'e' || *q == 'E' || *q == '.');
    if (digits <= 15 && plainEnd && (integer || fraction > 0)) {
      p_ = q;
      if (!out) return true;
      if (integer) {
        if (negative) {
          out->form = JsonNumber::Form::Integer;
          out->i = -static_cast<std::int64_t>(mantissa);
        } else {
          out->form = JsonNumber::Form::Unsigned;
          out->u = mantissa;
        }
        return true;
      }
      // Clinger's fast path: both operands are exact, so the one rounding of the division is the
      // correctly rounded value that the slow path finds too.
      static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      double d = static_cast<double>(mantissa) / kPowers[fraction];
      out->form = JsonNumber::Form::Float;
      out->d = negative ? -d : d;
      return true;
    }
  }
  return scanNumberSlow(start, out);
}

[[gnu::always_inline]] inline bool JsonReader::readNumber(JsonNumber& out) {
  if (peek() != JsonKind::Number) {
    fail("expected a number");
    return false;
  }
  return scanNumber(&out);
}

[[gnu::always_inline]] inline bool JsonReader::literal(std::string_view word) {
  // Four or five bytes, compared as one word where the text has them.
  bool same = static_cast<std::size_t>(end_ - p_) >= word.size() && std::memcmp(p_, word.data(), word.size()) == 0;
  if (!same) {
    fail("invalid literal");
    return false;
  }
  p_ += word.size();
  return true;
}

[[gnu::always_inline]] inline bool JsonReader::readBoolean(bool& out) {
  if (peek() != JsonKind::Boolean) {
    fail("expected true or false");
    return false;
  }
  out = *p_ == 't';
  return out ? literal(std::string_view("true", 4)) : literal(std::string_view("false", 5));
}

inline bool JsonReader::readNull() {
  if (peek() != JsonKind::Null) {
    fail("expected null");
    return false;
  }
  return literal("null");
}

}  // namespace corvane
