// Text forms of template values: numbers, the compact JSON of lists and maps, and jString.
#include <charconv>
#include <cmath>

#include "program/templates/jinja_value.h"

namespace corvane::templates {

namespace {

constexpr double kWholeLimit = 1e15;

void appendChars(std::string& out, double d, std::chars_format format, int precision = -1) {
  char buffer[400];  // fixed notation of the largest double is 309 digits
  auto result = precision < 0 ? std::to_chars(buffer, buffer + sizeof buffer, d, format)
                              : std::to_chars(buffer, buffer + sizeof buffer, d, format, precision);
  out.append(buffer, result.ptr);
}

void appendFloatText(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
  } else if (std::isinf(d)) {
    out += d > 0 ? "+Inf" : "-Inf";
  } else if (std::trunc(d) == d && std::fabs(d) < kWholeLimit) {
    appendChars(out, d, std::chars_format::fixed, 1);  // keeps the sign of negative zero
  } else {
    appendChars(out, d, std::chars_format::fixed);  // shortest text that reads back, never an exponent
  }
}

// Shortest form with an exponent only below one millionth and from 1e21 on ("1e-7", "1e+21").
void appendFloatJson(std::string& out, double d) {
  double magnitude = std::fabs(d);
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    std::size_t start = out.size();
    appendChars(out, d, std::chars_format::scientific);
    // "1e-07" becomes "1e-7"
    auto e = out.find('e', start);
    if (e != std::string::npos && e + 3 < out.size() && out[e + 1] == '-' && out[e + 2] == '0') out.erase(e + 2, 1);
  } else {
    appendChars(out, d, std::chars_format::fixed);
  }
}

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  out += kHex[(code >> 12) & 0xF];
  out += kHex[(code >> 8) & 0xF];
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<':
        case '>':
        case '&': appendUnicodeEscape(out, c); break;
        default:
          if (c < 0x20) appendUnicodeEscape(out, c);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    Rune rune = decodeRune(text, i);
    if (rune.code == 0xFFFD && rune.width == 1) {
      out += "\\ufffd";  // a byte that is not UTF-8 cannot stand in JSON text
    } else if (rune.code == 0x2028 || rune.code == 0x2029) {
      appendUnicodeEscape(out, rune.code);  // line separators break JavaScript string literals
    } else {
      out.append(text.substr(i, rune.width));
    }
    i += rune.width;
  }
  out += '"';
}

}  // namespace

std::string floatText(double d) {
  std::string out;
  appendFloatText(out, d);
  return out;
}

std::string floatJsonText(double d) {
  std::string out;
  appendFloatJson(out, d);
  return out;
}

bool appendJson(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::None: out += "null"; return true;
    case Value::Kind::Bool: out += value.asBool() ? "true" : "false"; return true;
    case Value::Kind::Int: {
      char buffer[24];
      auto result = std::to_chars(buffer, buffer + sizeof buffer, value.asInt());
      out.append(buffer, result.ptr);
      return true;
    }
    case Value::Kind::Float:
      if (!std::isfinite(value.asFloat())) return false;
      appendFloatJson(out, value.asFloat());
      return true;
    case Value::Kind::String: appendJsonString(out, value.asString()); return true;
    case Value::Kind::List: {
      out += '[';
      bool first = true;
      for (const auto& item : value.asList()) {
        if (!first) out += ',';
        first = false;
        if (!appendJson(out, item)) return false;
      }
      out += ']';
      return true;
    }
    case Value::Kind::Map: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.asMap()) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, key);
        out += ':';
        if (!appendJson(out, member)) return false;
      }
      out += '}';
      return true;
    }
  }
  return false;
}

void appendString(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::None: return;
    case Value::Kind::String: out += value.asString(); return;
    case Value::Kind::Bool: out += value.asBool() ? "true" : "false"; return;
    case Value::Kind::Int: appendJson(out, value); return;
    case Value::Kind::Float: appendFloatText(out, value.asFloat()); return;
    case Value::Kind::Map: {
      const Map& map = value.asMap();
      if (auto it = map.find("__str__"); it != map.end() && it->second.kind() == Value::Kind::String) {
        out += it->second.asString();
        return;
      }
      [[fallthrough]];
    }
    case Value::Kind::List: {
      std::size_t start = out.size();
      if (!appendJson(out, value)) out.resize(start);
      return;
    }
  }
}

std::string jString(const Value& value) {
  if (value.kind() == Value::Kind::String) return value.asString();
  std::string out;
  appendString(out, value);
  return out;
}

}  // namespace corvane::templates
