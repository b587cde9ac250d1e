#pragma once
// Template values and the plain operations on them. A value is immutable once made: lists and maps are
// shared through pointers to const data, so copying a value is cheap and rendering can never change a
// value that another task holds (event data maps, for instance).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"

namespace corvane::templates {

class Value;
using List = std::vector<Value>;
// Keys in byte order: every operation that needs an order of map keys uses this one.
using Map = std::map<std::string, Value, std::less<>>;

class Value {
 public:
  enum class Kind : std::uint8_t { None, Bool, Int, Float, String, List, Map };

  Value() = default;
  static Value boolean(bool b) { return Value(Storage(std::in_place_index<1>, b)); }
  static Value integer(std::int64_t i) { return Value(Storage(std::in_place_index<2>, i)); }
  static Value number(double d) { return Value(Storage(std::in_place_index<3>, d)); }
  static Value string(std::string s) { return Value(Storage(std::in_place_index<4>, std::move(s))); }
  static Value list(List items);
  static Value map(Map members);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNone() const { return kind() == Kind::None; }
  bool isNumber() const { return kind() == Kind::Int || kind() == Kind::Float; }

  // Accessors for the kind at hand; calling one for another kind is a programming error.
  bool asBool() const { return std::get<1>(data_); }
  std::int64_t asInt() const { return std::get<2>(data_); }
  double asFloat() const { return std::get<3>(data_); }
  const std::string& asString() const { return std::get<4>(data_); }
  const List& asList() const { return std::get<5>(data_)->items; }
  const Map& asMap() const { return std::get<6>(data_)->members; }

  // Roughly the size of the value written out: scalars count one, strings their bytes, lists and maps
  // the sum over their members. Renders use it to refuse values that would grow without bound.
  std::size_t weight() const;

 private:
  struct ListData {
    List items;
    std::size_t weight;
  };
  struct MapData {
    Map members;
    std::size_t weight;
  };
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, std::shared_ptr<const ListData>,
                               std::shared_ptr<const MapData>>;
  explicit Value(Storage data) : data_(std::move(data)) {}
  Storage data_;
};

// jValue: the program's values as template values.
Value jValue(const Value& value);
Value jValue(const Json& value);  // floats follow the whole-number rule; unsigned keeps its bits
inline Value jValue(bool b) { return Value::boolean(b); }
inline Value jValue(std::string_view s) { return Value::string(std::string(s)); }
inline Value jValue(const char* s) { return Value::string(s); }
inline Value jValue(const std::string& s) { return Value::string(s); }
inline Value jValue(float f) { return Value::number(f); }  // no whole-number rule for 32-bit floats
Value jValue(double d);
template <std::integral T>
requires(!std::is_same_v<T, bool>) Value jValue(T i) {
  return Value::integer(static_cast<std::int64_t>(i));  // unsigned 64-bit keeps its bits
}
Value jValue(const std::vector<std::string>& items);
Value jValue(const std::map<std::string, std::string>& members);
inline Value jValue(const List& items) { return Value::list(items); }
inline Value jValue(const Map& members) { return Value::map(members); }
// Records, and lists and maps of other element types: their JSON, read back with fixNumbers.
template <class T>
concept JsonConvertible = JsonRecord<T> || jsondetail::IsVector<T>::value || jsondetail::IsMap<T>::value;
template <JsonConvertible T>
Value jValue(const T& record);

// fixNumbers: a value read from JSON text; integers that fit 64 bits stay integers, other numbers are floats.
Value fixNumbers(const Json& value);

template <JsonConvertible T>
Value jValue(const T& record) {
  return fixNumbers(toJson(record));
}

// jString: the text form. appendString writes it at the end of out (the renderer's fast path).
std::string jString(const Value& value);
void appendString(std::string& out, const Value& value);
// jFloat: the number form.
double jFloat(const Value& value);
bool jTruthy(const Value& value);
bool jEqual(const Value& a, const Value& b);
bool jContains(const Value& container, const Value& item);
// jGet: the attribute or member, or none. Never fails.
Value jGet(const Value& value, std::string_view name);
// The member jGet finds in a map (the exact key, else one equal without "_" and case), or null.
const Value* findMember(const Map& map, std::string_view name);

enum class BinaryOp : std::uint8_t {
  Or,
  And,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  In,
  NotIn,
  Add,
  Sub,
  Concat,
  Mul,
  Div,
  FloorDiv,
  Mod,
};
// The operator of a text ("==", "not in", ...); false when it is not one of the binary operators.
bool binaryOpFromText(std::string_view text, BinaryOp& op);
std::string_view binaryOpText(BinaryOp op);

// jBinary: the operators with two operands other than "and" and "or".
Result<Value> jBinary(std::string_view op, const Value& a, const Value& b);
Result<Value> jBinary(BinaryOp op, const Value& a, const Value& b);
// Arithmetic negation: integers wrap (the smallest integer stays itself), anything else is a float.
Value jNegate(const Value& value);

// Text forms of floats: jString's fixed notation, and the shortest JSON form.
std::string floatText(double d);
std::string floatJsonText(double d);
// Compact JSON with keys in byte order and "<", ">", "&" escaped; false when a float is NaN or infinite.
bool appendJson(std::string& out, const Value& value);

// One UTF-8 character at text[at]: its code point and length in bytes. A byte that does not start a
// valid sequence counts as one character, U+FFFD.
struct Rune {
  char32_t code;
  std::size_t width;
};
Rune decodeRune(std::string_view text, std::size_t at);
void appendRune(std::string& out, char32_t code);

}  // namespace corvane::templates
