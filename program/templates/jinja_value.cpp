#include "program/templates/jinja_value.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "program/base/text.h"

namespace corvane::templates {

namespace {

// Floats that are whole numbers below this magnitude become integers and print with one decimal.
constexpr double kWholeLimit = 1e15;

bool wholeBelowLimit(double d) { return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < kWholeLimit; }

std::size_t addWeight(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal once "_" is dropped from both and ASCII letters are compared without case.
bool looseKeyMatch(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == '_') ++i;
    while (j < b.size() && b[j] == '_') ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (lowerAscii(a[i]) != lowerAscii(b[j])) return false;
    ++i;
    ++j;
  }
}

}  // namespace

Value Value::list(List items) {
  std::size_t weight = 1;
  for (const auto& item : items) weight = addWeight(weight, item.weight());
  return Value(Storage(std::in_place_index<5>, std::make_shared<const ListData>(ListData{std::move(items), weight})));
}

Value Value::map(Map members) {
  std::size_t weight = 1;
  for (const auto& [key, member] : members) weight = addWeight(weight, addWeight(key.size(), member.weight()));
  return Value(Storage(std::in_place_index<6>, std::make_shared<const MapData>(MapData{std::move(members), weight})));
}

std::size_t Value::weight() const {
  switch (kind()) {
    case Kind::String: return 1 + asString().size();
    case Kind::List: return std::get<5>(data_)->weight;
    case Kind::Map: return std::get<6>(data_)->weight;
    default: return 1;
  }
}

Value jValue(const Value& value) { return value; }

Value jValue(double d) {
  if (wholeBelowLimit(d)) return Value::integer(static_cast<std::int64_t>(d));
  return Value::number(d);
}

Value jValue(const std::vector<std::string>& items) {
  List list;
  list.reserve(items.size());
  for (const auto& item : items) list.push_back(Value::string(item));
  return Value::list(std::move(list));
}

Value jValue(const std::map<std::string, std::string>& members) {
  Map map;
  for (const auto& [key, member] : members) map.emplace(key, Value::string(member));
  return Value::map(std::move(map));
}

namespace {

enum class Numbers { Program, JsonText };

Value fromJson(const Json& value, Numbers numbers) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return Value();
    case Json::value_t::boolean: return Value::boolean(value.get<bool>());
    case Json::value_t::number_integer: return Value::integer(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto u = value.get<std::uint64_t>();
      if (numbers == Numbers::JsonText && u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Value::number(static_cast<double>(u));
      return Value::integer(static_cast<std::int64_t>(u));
    }
    case Json::value_t::number_float: {
      double d = value.get<double>();
      return numbers == Numbers::Program ? jValue(d) : Value::number(d);
    }
    case Json::value_t::string: return Value::string(value.get_ref<const std::string&>());
    case Json::value_t::array: {
      List list;
      list.reserve(value.size());
      for (const auto& item : value) list.push_back(fromJson(item, numbers));
      return Value::list(std::move(list));
    }
    case Json::value_t::object: {
      Map map;
      for (auto it = value.begin(); it != value.end(); ++it)
        map.insert_or_assign(it.key(), fromJson(it.value(), numbers));
      return Value::map(std::move(map));
    }
    case Json::value_t::binary: {
      List list;
      for (auto byte : value.get_binary()) list.push_back(Value::integer(byte));
      return Value::list(std::move(list));
    }
  }
  return Value();
}

}  // namespace

Value jValue(const Json& value) { return fromJson(value, Numbers::Program); }
Value fixNumbers(const Json& value) { return fromJson(value, Numbers::JsonText); }

namespace {

bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// A string read as a float in the usual notations, as the standard library's parsers accept them plus a
// leading "+" and the words for infinity and NaN in any case.
double parseFloat(std::string_view text) {
  text = trimSpace(text);
  if (text.empty()) return 0;
  std::string_view body = text;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equalFoldAscii(body, "inf") || equalFoldAscii(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (equalFoldAscii(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (body.empty() || body.front() == '+' || body.front() == '-') return 0;
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (end != body.data() + body.size()) return 0;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone out of range; strtod tells overflow (infinity) from underflow (0).
    std::string copy(body);
    value = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return 0;
  }
  return negative ? -value : value;
}

}  // namespace

double jFloat(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Float: return value.asFloat();
    case Value::Kind::Int: return static_cast<double>(value.asInt());
    case Value::Kind::Bool: return value.asBool() ? 1 : 0;
    case Value::Kind::String: return parseFloat(value.asString());
    default: return 0;
  }
}

bool jTruthy(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::None: return false;
    case Value::Kind::Bool: return value.asBool();
    case Value::Kind::Int: return value.asInt() != 0;
    case Value::Kind::Float: return value.asFloat() != 0;  // NaN is true
    case Value::Kind::String: return !value.asString().empty() && value.asString() != "false";
    case Value::Kind::List: return !value.asList().empty();
    case Value::Kind::Map: return !value.asMap().empty();
  }
  return false;
}

namespace {

bool isEmptyString(const Value& v) { return v.kind() == Value::Kind::String && v.asString().empty(); }

}  // namespace

bool jEqual(const Value& a, const Value& b) {
  if (a.isNone()) return b.isNone() || isEmptyString(b);
  if (a.isNumber()) {
    if (b.isNumber()) return jFloat(a) == jFloat(b);
    if (b.kind() == Value::Kind::String) return jString(a) == b.asString();
  } else if (a.kind() == Value::Kind::String && b.isNumber()) {
    return a.asString() == jString(b);
  }
  if (b.isNone()) return isEmptyString(a);
  if (a.kind() == Value::Kind::String && b.kind() == Value::Kind::String) return a.asString() == b.asString();
  return jString(a) == jString(b);
}

bool jContains(const Value& container, const Value& item) {
  switch (container.kind()) {
    case Value::Kind::String:
      if (item.kind() == Value::Kind::String) return container.asString().find(item.asString()) != std::string::npos;
      return container.asString().find(jString(item)) != std::string::npos;
    case Value::Kind::Map:
      if (item.kind() == Value::Kind::String) return container.asMap().contains(item.asString());
      return container.asMap().contains(jString(item));
    case Value::Kind::List:
      for (const auto& member : container.asList())
        if (jEqual(member, item)) return true;
      return false;
    default: return false;
  }
}

Value jGet(const Value& value, std::string_view name) {
  switch (value.kind()) {
    case Value::Kind::List:
      if (name == "size" || name == "length") return Value::integer(static_cast<std::int64_t>(value.asList().size()));
      return Value();
    case Value::Kind::String:
      if (name == "length") return Value::integer(static_cast<std::int64_t>(value.asString().size()));
      return Value();
    case Value::Kind::Map: {
      const Value* member = findMember(value.asMap(), name);
      return member ? *member : Value();
    }
    default: return Value();
  }
}

const Value* findMember(const Map& map, std::string_view name) {
  if (auto it = map.find(name); it != map.end()) return &it->second;
  for (const auto& [key, member] : map)
    if (looseKeyMatch(key, name)) return &member;
  return nullptr;
}

Rune decodeRune(std::string_view text, std::size_t at) {
  constexpr Rune bad{0xFFFD, 1};
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = byte(at);
  if (c < 0x80) return {c, 1};
  std::size_t width;
  char32_t code;
  char32_t minimum;
  if (c >= 0xC2 && c <= 0xDF) {
    width = 2, code = c & 0x1F, minimum = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    width = 3, code = c & 0x0F, minimum = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    width = 4, code = c & 0x07, minimum = 0x10000;
  } else {
    return bad;
  }
  if (at + width > text.size()) return bad;
  for (std::size_t i = 1; i < width; ++i) {
    unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return bad;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return bad;
  return {code, width};
}

void appendRune(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace corvane::templates
