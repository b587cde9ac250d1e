#pragma once
// A pull reader of JSON text: the stores and the game link decode straight from the text into their
// records (jsonstream.h) without a document tree in between. It accepts exactly what nlohmann's parser
// accepts (strict UTF-8, no comments, a leading byte-order mark, nothing after the value), and refuses
// nesting deeper than its limit: a file or line of a million "[" must cost an error, not the stack.
// Nothing in here recurses.
#include <cstdint>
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
  JsonKind peek() {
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
  // Whether another element follows, or false when the array closed (consumed).
  bool nextElement();

  bool readString(std::string& out);
  bool readString(std::string_view& out);  // valid until the next call
  bool readNumber(JsonNumber& out);
  bool readBoolean(bool& out);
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
    if (p_ < end_ && static_cast<unsigned char>(*p_) > ' ') return true;
    return skipSpaceSlow();
  }
  bool skipSpaceSlow();
  JsonKind peekSlow();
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

}  // namespace corvane
