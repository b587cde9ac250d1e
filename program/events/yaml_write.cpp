// The writer of the YAML dialect.
#include <charconv>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "program/base/regex.h"
#include "program/events/yaml.h"
#include "program/events/yaml_text.h"

namespace corvane::events {
namespace {

// Tells whether a value fits on the line of its key or dash. Empty containers do, as "[]" or "{}",
// since they have no lines of their own to put below.
bool isScalarLike(const Json& v) {
  if (v.is_array() || v.is_object()) return v.empty();
  return true;
}

std::string floatText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  // Large enough for any double in fixed notation: the longest ones, near the smallest magnitudes,
  // need well under 400 characters. to_chars picks the shortest digits that read back to the same
  // value.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", d);
  return std::string(buffer, end);
}

// Returns the text without a final newline; the caller adds it. The indent is that of the key or
// dash and matters only for multi-line strings.
std::string scalarText(const Json& v, int indent) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case Json::value_t::number_float: return floatText(v.get<double>());
    case Json::value_t::array: return "[]";
    case Json::value_t::object: return "{}";
    case Json::value_t::string: break;
    // Kinds with no YAML form here, such as binary, are written as a quoted string of their JSON
    // text.
    default: return yamlQuote(dumpJson(v));
  }
  const std::string& s = v.get_ref<const std::string&>();
  if (s.find('\n') == std::string::npos) return yamlQuote(s);
  std::string_view body = s;
  const bool trailing = body.ends_with('\n');
  while (body.ends_with('\n')) body.remove_suffix(1);
  // "|" keeps a final newline and "|-" says there is none: "a\nb" becomes "|-" followed by the
  // lines "a" and "b".
  std::string out = trailing ? "|" : "|-";
  out += '\n';
  // Block lines must be deeper than their key or dash, hence two more spaces.
  const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    std::size_t lf = body.find('\n', start);
    std::string_view line = body.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!first) out += '\n';
    // Empty lines get no padding, so the output has no lines of bare spaces.
    if (!line.empty()) out.append(pad).append(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return out;
}

// Recursive writer of one value, each call ending its own lines. With afterDash the cursor already
// stands behind "- ", so the first key of an object must not be indented again: {"a":1,"b":2} in a
// list gives "- a: 1" and then "  b: 2".
void write(std::string& out, const Json& v, int indent, bool afterDash) {
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  if (v.is_array()) {
    for (const auto& e : v) {
      if (e.is_array() && !e.empty()) {
        // A list in a list: a bare dash, then the inner items deeper (the reader has no "- - a").
        out.append(pad).append("-\n");
        write(out, e, indent + 2, false);
        continue;
      }
      out.append(pad).append("- ");
      if (isScalarLike(e)) out.append(scalarText(e, indent)).append("\n");
      else write(out, e, indent + 2, true);
    }
    return;
  }
  if (v.is_object()) {
    // Reached only for an empty object at the top level; nested ones are written by scalarText.
    if (v.empty()) {
      out += "{}\n";
      return;
    }
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it, first = false) {
      if (!(first && afterDash)) out += pad;
      // Keys go through the same quoting as values, so a key such as "yes" or one with a line
      // break stays a string on one line.
      out.append(yamlQuote(it.key())).append(":");
      const Json& value = it.value();
      if (isScalarLike(value)) {
        out.append(" ").append(scalarText(value, indent)).append("\n");
      } else {
        out += '\n';
        // A list under a key keeps the key's own indent, because its dashes set it apart; an
        // object has to go two deeper.
        write(out, value, value.is_array() ? indent : indent + 2, false);
      }
    }
    return;
  }
  out.append(scalarText(v, indent)).append("\n");
}

// Plain texts that a YAML 1.1 reader takes for something other than a string (dates, binary, octal and
// sexagesimal numbers, infinities, the merge and value keys, document markers): quoted too, so that
// files we write read the same in other YAML tools.
bool otherReadersTakeAsNonString(std::string_view text) {
  // Compiled once, on the first call. It catches what plainScalar leaves as a string: "0b101" and
  // "2024-01-05" are plain text to our reader but not to others.
  static const Regex yaml11(
      R"(^(?:[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(?:0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+)"
      R"(|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+(?:\.[0-9_]*)?)"
      R"(|[-+]?(?:[0-9][0-9_]*)\.[0-9_]*(?:[eE][-+][0-9]+)?|\.[0-9][0-9_]*(?:[eE][-+][0-9]+)?)"
      R"(|[-+]?\.(?:inf|Inf|INF)|\.(?:nan|NaN|NAN)|<<|=)"
      R"(|[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?(?:(?:[Tt]|[ \t]+)[0-9][0-9]?:[0-9][0-9]:[0-9][0-9](?:\.[0-9]*)?(?:[ \t]*(?:Z|[-+][0-9][0-9]?(?::[0-9][0-9])?))?)?)$)");
  return text.starts_with("---") || text.starts_with("...") || yaml11.fullMatch(text).has_value();
}

bool allPrintable(std::string_view text);

// Any one reason is enough. The tests look for characters with a meaning in YAML anywhere in the
// text, outer white space that the reader would trim, openings that look like structure, and words
// or numbers.
bool needsQuotes(std::string_view text) {
  // Control characters, bytes that are not UTF-8 and invisible characters are written as escapes, so a
  // file never holds them raw (other readers refuse them; a raw tab would read back as two spaces).
  if (!allPrintable(text)) return true;
  if (text.find_first_of(":#{}[],&*!|>'\"%@`\n") != std::string_view::npos) return true;
  if (yamltext::trimU(text).size() != text.size()) return true;
  if (text.starts_with("- ") || text.starts_with("?")) return true;
  // Asks the reader itself: "off" would come back as false and "12" as an integer, so both get
  // quotes.
  if (!plainScalar(text).is_string()) return true;
  return otherReadersTakeAsNonString(text);
}

// False for controls, the soft hyphen, zero-width and direction marks, line separators, the
// byte-order mark and private-use code points. yamlQuote uses the same test, so the character that
// forces quotes is also the one that gets escaped.
bool printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  if (c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
      c == 0xFEFF)
    return false;
  if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFFF0 && c <= 0xFFFF) || c >= 0xF0000) return false;
  return true;
}

bool allPrintable(std::string_view text) {
  // Must come first: the loop takes each length from the lead byte alone and would read past the
  // end on a cut sequence.
  if (yamltext::validUtf8(text) != text) return false;
  for (std::size_t k = 0; k < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[k]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(text[k + i]) & 0x3F);
    if (!printable(c)) return false;
    k += n;
  }
  return true;
}

}  // namespace

// Returns the text unchanged when it can stand plain, otherwise in double quotes. The escapes
// written here are all ones that unquoteDouble reads.
std::string yamlQuote(std::string_view text) {
  // An empty plain scalar would leave nothing after the key, so the quotes are written out.
  if (text.empty()) return "\"\"";
  if (!needsQuotes(text)) return std::string(text);
  std::string out = "\"";
  for (std::size_t k = 0; k < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[k]);
    if (b < 0x80) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          // Always two digits, so a digit that follows in the text is not taken as part of the
          // escape.
          if (b < 0x20 || b == 0x7F) out += fmt::format("\\x{:02x}", b);
          else out += static_cast<char>(b);
      }
      ++k;
      continue;
    }
    // Decode one sequence: validUtf8 of the longest valid prefix tells its length.
    std::size_t n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // A stray continuation byte, a cut sequence or an invalid one: write this single byte as \x
    // and try again at the next, so the rest of the text keeps its characters.
    if (b < 0xC0 || k + n > text.size() || yamltext::validUtf8(text.substr(k, n)) != text.substr(k, n)) {
      out += fmt::format("\\x{:02x}", b);
      ++k;
      continue;
    }
    std::string_view seq = text.substr(k, n);
    char32_t c = 0;
    const unsigned char lead = static_cast<unsigned char>(seq[0]);
    c = n == 2 ? lead & 0x1F : n == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(seq[i]) & 0x3F);
    if (printable(c)) out.append(seq);
    else if (c <= 0xFFFF) out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
    else out += fmt::format("\\U{:08x}", static_cast<unsigned>(c));
    k += n;
  }
  out += '"';
  return out;
}

// Block style from column 0, with keys in the order the Json value iterates them. Callers who want
// a stable order pass the value through sortedKeys first.
std::string yamlEncode(const Json& value) {
  std::string out;
  write(out, value, 0, false);
  return out;
}

// A deep copy with object keys in byte order, so "B" comes before "a". Lists keep their order,
// since there it carries meaning, but the objects inside them are sorted too.
Json sortedKeys(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& e : value) out.push_back(sortedKeys(e));
    return out;
  }
  if (!value.is_object()) return value;
  // Holds pointers into value, so subtrees are copied once, by the recursive call, and not while
  // sorting.
  std::map<std::string, const Json*> order;
  for (auto it = value.begin(); it != value.end(); ++it) order[it.key()] = &it.value();
  Json out = Json::object();
  for (const auto& [k, v] : order) out[k] = sortedKeys(*v);
  return out;
}

}  // namespace corvane::events
