// The reader of the YAML dialect: a line reader for the block forms and a byte reader for the flow
// forms of one line.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "program/base/text.h"
#include "program/events/yaml.h"
#include "program/events/yaml_text.h"

namespace corvane::events {
namespace {

using yamltext::isBlankByte;
using yamltext::trimU;

// Reads YAML text into JSON values by recursive descent over a list of lines. yamlParse evens out
// line ends and tabs and splits the text; LineParser then moves one cursor through the lines and
// uses the column of a line to decide which list or mapping it belongs to. Values on one line go
// to yamlScalar, which passes bracketed text to FlowParser, and that comes back to yamlScalar for
// quoted parts. The nesting depth travels through these calls, and text nested too deeply ends in
// an error.
int indentOf(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return static_cast<int>(n);
}

// The space is required, so "-5" and "---" are not list items.
bool isItem(std::string_view trimmed) { return trimmed == "-" || trimmed.starts_with("- "); }

// The std::map has already put the keys in byte order, so the object is filled in that order
// whatever order the text had.
Json mapValue(std::map<std::string, Json>&& members) {
  Json out = Json::object();
  for (auto& [k, v] : members) out[k] = std::move(v);
  return out;
}

// The end of a quoted run that starts at text[0] (a double or single quote), or npos.
std::size_t closingQuote(std::string_view text, std::size_t start) {
  const char q = text[start];
  for (std::size_t k = start + 1; k < text.size(); ++k) {
    // A backslash hides the byte after it in double quotes, so an escaped quote does not end the
    // run.
    if (q == '"' && text[k] == '\\') {
      ++k;
    } else if (text[k] == q) {
      // Two single quotes in a row stand for one quote character: in 'it''s' the run ends at index
      // 6, not at 3.
      if (q == '\'' && k + 1 < text.size() && text[k + 1] == '\'') {
        ++k;
        continue;
      }
      return k;
    }
  }
  return std::string_view::npos;
}

// JSON objects need text keys, so the key 5 becomes "5" and a list used as a key becomes its JSON
// text.
std::string keyText(const Json& key) {
  if (key.is_string()) return key.get<std::string>();
  if (key.is_null()) return "null";
  return dumpJson(key);
}

// Declared ahead because it and FlowParser call each other.
Result<Json> yamlScalar(std::string_view text, int depth);

// The value of one flow text ("[a, b]", "{k: v}") read from a position; text after it is left alone.
class FlowParser {
 public:
  explicit FlowParser(std::string_view text) : text_(text) {}

  // Reads one value at the cursor and leaves the cursor just behind it, which the list and map
  // loops rely on to find the comma or bracket.
  Result<Json> value(int depth) {
    if (depth > kYamlDepthLimit)
      return fail(fmt::format("nesting deeper than {} levels in {}", kYamlDepthLimit, quote(text_)));
    skip();
    if (pos_ >= text_.size()) return fail("unexpected end of " + quote(text_));
    const char c = text_[pos_];
    if (c == '"' || c == '\'') {
      std::size_t end = closingQuote(text_, pos_);
      if (end == std::string_view::npos) return fail("unclosed quote in " + quote(text_));
      // The quotes are passed along, since yamlScalar picks the decoding by the first byte.
      auto v = yamlScalar(text_.substr(pos_, end - pos_ + 1), depth + 1);
      pos_ = end + 1;
      return v;
    }
    if (c == '[') {
      ++pos_;
      Json list = Json::array();
      for (;;) {
        skip();
        if (pos_ >= text_.size()) return fail("unclosed [ in " + quote(text_));
        if (text_[pos_] == ']') {
          ++pos_;
          return list;
        }
        const std::size_t before = pos_;
        list.push_back(TRY(value(depth + 1)));
        skip();
        // The comma is optional after an item, and one before the closing bracket adds nothing:
        // [a, ] has one item. [a,,b] has three, as the empty run between the commas counts as a
        // value.
        if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
        TRY(progressed(before));
      }
    }
    if (c == '{') {
      ++pos_;
      std::map<std::string, Json> members;
      for (;;) {
        skip();
        if (pos_ >= text_.size()) return fail("unclosed { in " + quote(text_));
        if (text_[pos_] == '}') {
          ++pos_;
          return mapValue(std::move(members));
        }
        const std::size_t before = pos_;
        Json key = TRY(value(depth + 1));
        skip();
        Json v;
        // Without a colon the member keeps a null value, so {a, b: 1} gives a null and b 1. After
        // a quoted key the colon needs no space, as in {"a":1}.
        if (pos_ < text_.size() && text_[pos_] == ':') {
          ++pos_;
          v = TRY(value(depth + 1));
        }
        std::string name = keyText(key);
        if (name.size() > kYamlKeyLimit)
          return fail(fmt::format("a key longer than {} bytes in {}", kYamlKeyLimit, quote(text_)));
        // A repeated key replaces the earlier value.
        members[std::move(name)] = std::move(v);
        skip();
        if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
        TRY(progressed(before));
      }
    }
    std::size_t end = pos_;
    while (end < text_.size()) {
      const char e = text_[end];
      if (e == ',' || e == ']' || e == '}') break;
      // A colon ends a plain run only before a space or at the end, so 12:30 stays whole. For the
      // same reason {a:1} is a single key "a:1" without a value.
      if (e == ':' && (end + 1 == text_.size() || text_[end + 1] == ' ')) break;
      ++end;
    }
    auto run = text_.substr(pos_, end - pos_);
    pos_ = end;
    return plainScalar(trimU(run));
  }

 private:
  void skip() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n')) ++pos_;
  }
  // A collection whose step consumed nothing (a "}" inside a list, a "]" inside a map, a stray ": ")
  // would go round for ever: that text is an error.
  Result<void> progressed(std::size_t before) const {
    if (pos_ != before) return {};
    // The position counts from 1: [}] fails at byte 2, where the list finds a brace that no value
    // can start with.
    return fail(fmt::format("unexpected {} at byte {} of {}", quote(text_.substr(pos_, 1)), pos_ + 1, quote(text_)));
  }

  // A view, so the caller's string has to live as long as the parser; yamlScalar keeps it in a
  // local.
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The comment is removed first, so a text that is nothing but a comment gives null. The first byte
// then selects the form.
Result<Json> yamlScalar(std::string_view text, int depth) {
  std::string t = yamltext::stripComment(text);
  if (t.empty()) return Json(nullptr);
  switch (t[0]) {
    case '"': {
      if (auto decoded = yamltext::unquoteDouble(t)) return Json(std::move(*decoded));
      // Fallback for text the strict decoder refuses: the bytes are kept as written, backslashes
      // included, and only an escaped quote loses its backslash. The size test stops a lone quote
      // from counting as both ends.
      if (t.size() > 1 && t.back() == '"') {
        std::string out;
        std::string_view inner = std::string_view(t).substr(1, t.size() - 2);
        for (std::size_t k = 0; k < inner.size(); ++k) {
          if (inner[k] == '\\' && k + 1 < inner.size() && inner[k + 1] == '"') ++k;
          out += inner[k];
        }
        return Json(std::move(out));
      }
      return fail("bad quoted string " + t);
    }
    case '\'': {
      if (t.size() > 1 && t.back() == '\'') {
        std::string out;
        std::string_view inner = std::string_view(t).substr(1, t.size() - 2);
        for (std::size_t k = 0; k < inner.size(); ++k) {
          if (inner[k] == '\'' && k + 1 < inner.size() && inner[k + 1] == '\'') ++k;
          out += inner[k];
        }
        return Json(std::move(out));
      }
      return fail("bad quoted string " + t);
    }
    case '[':
    // The depth goes on unchanged here, because callers add their own level before calling.
    case '{': return FlowParser(t).value(depth);
    default: return plainScalar(t);
  }
}

struct SplitKey {
  std::string key;
  std::string rest;
};

// Nothing returned means that the line is not a "key: value" line, which node and seq take as a
// sign to read it as a scalar. The rest may still carry a trailing comment, which mapping strips.
std::optional<SplitKey> splitKey(std::string_view t) {
  if (t.empty() || isItem(t) || t[0] == '#' || t[0] == '[' || t[0] == '{') return std::nullopt;
  if (t[0] == '"' || t[0] == '\'') {
    std::size_t end = closingQuote(t, 0);
    if (end == std::string_view::npos) return std::nullopt;
    std::size_t colon = end + 1;
    if (colon >= t.size() || t[colon] != ':' || (colon + 1 < t.size() && t[colon + 1] != ' ')) return std::nullopt;
    auto key = yamlScalar(t.substr(0, end + 1), 0);
    if (!key || !key->is_string()) return std::nullopt;
    return SplitKey{key->get<std::string>(), std::string(trimU(t.substr(colon + 1)))};
  }
  for (std::size_t k = 0; k < t.size(); ++k) {
    // A # after a blank starts a comment, so the colon in "note # a: b" does not make a key.
    if (isBlankByte(t[k]) && k + 1 < t.size() && t[k + 1] == '#') return std::nullopt;
    // The first colon followed by a space or the line's end splits, so "at: 12:30" gives "at" and
    // "12:30", and "a:b" has no key.
    if (t[k] == ':' && (k + 1 == t.size() || t[k + 1] == ' '))
      return SplitKey{std::string(trimU(t.substr(0, k))), std::string(trimU(t.substr(k + 1)))};
  }
  return std::nullopt;
}

class LineParser {
 public:
  explicit LineParser(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // No document gives null, one gives its own value and several give a list. Marker lines are
  // simply stepped over, so an empty document between two markers adds no entry.
  Result<Json> documents() {
    std::vector<Json> docs;
    for (;;) {
      skipBlank();
      if (atEnd()) break;
      if (trimU(lines_[at_]) == "---") {
        ++at_;
        continue;
      }
      docs.push_back(TRY(node(0, 0)));
      skipBlank();
      if (!atEnd() && trimU(lines_[at_]) != "---") return fail(fmt::format("line {}: unexpected indentation", at_ + 1));
    }
    if (docs.empty()) return Json(nullptr);
    if (docs.size() == 1) return std::move(docs[0]);
    Json all = Json::array();
    for (auto& d : docs) all.push_back(std::move(d));
    return all;
  }

 private:
  bool atEnd() const { return at_ >= lines_.size(); }
  std::string_view trimmed() const { return trimU(lines_[at_]); }
  int indent() const { return indentOf(lines_[at_]); }

  // Not used inside block texts, where a line starting with # is content.
  void skipBlank() {
    while (!atEnd()) {
      auto t = trimmed();
      if (!t.empty() && t[0] != '#') return;
      ++at_;
    }
  }

  static Result<void> deepEnough(int depth) {
    if (depth <= kYamlDepthLimit) return {};
    return fail(fmt::format("nesting deeper than {} levels", kYamlDepthLimit));
  }

  // Reads whatever starts at the next filled line, at its own column, provided that is at least
  // minIndent. A shallower line is left unread and the value is null, which is how a key with
  // nothing beneath it gets null.
  Result<Json> node(int minIndent, int depth) {
    TRY(deepEnough(depth));
    skipBlank();
    if (atEnd() || indent() < minIndent) return Json(nullptr);
    std::string t(trimmed());
    if (isItem(t)) return seq(indent(), depth);
    if (splitKey(t)) return mapping(indent(), depth);
    ++at_;
    return yamlScalar(t, depth);
  }

  // n is the exact column of the dashes; a line at another column ends the list and is left to the
  // caller.
  Result<Json> seq(int n, int depth) {
    TRY(deepEnough(depth));
    Json list = Json::array();
    for (;;) {
      skipBlank();
      if (atEnd() || indent() != n || !isItem(trimmed())) break;
      std::string_view t = trimmed();
      std::string_view afterDash = t.substr(1);
      std::string item(trimU(afterDash));
      const std::size_t line = at_ + 1;
      if (item.empty()) {
        ++at_;
        list.push_back(TRY(node(n + 1, depth + 1)));
      } else if (item[0] != '{' && item[0] != '[' && splitKey(item)) {
        // The item's first key stands where its text begins; its further keys must stand there too.
        const std::size_t column = static_cast<std::size_t>(n) + 1 + afterDash.find(item);
        // Turns the rest of the item into an ordinary mapping line. For "  - name: x", n is 2 and
        // the text starts 1 after the dash, so the column is 4 and further keys must stand at 4.
        // The assignment invalidates t and afterDash, so item is a copy and the column is computed
        // beforehand.
        lines_[at_] = std::string(column, ' ') + item;
        list.push_back(TRY(mapping(static_cast<int>(column), depth + 1)));
      } else if (item == "|" || item == ">" || item == "|-" || item == ">-") {
        ++at_;
        list.push_back(block(n, item));
      } else {
        ++at_;
        auto v = yamlScalar(item, depth + 1);
        if (!v) return fail(fmt::format("line {}: {}", line, v.error().message));
        list.push_back(std::move(*v));
      }
    }
    return list;
  }

  // n is the exact column of the keys. A line at that column which is neither an item, a marker
  // nor a key is an error, while one at another column ends the mapping.
  Result<Json> mapping(int n, int depth) {
    TRY(deepEnough(depth));
    std::map<std::string, Json> members;
    for (;;) {
      skipBlank();
      // A document marker ends the mapping as it ends any other node of a document.
      if (atEnd() || indent() != n || isItem(trimmed()) || trimmed() == "---") break;
      std::string t(trimmed());
      auto split = splitKey(t);
      if (!split) return fail(fmt::format("line {}: expected \"key: value\", got {}", at_ + 1, quote(t)));
      // Taken before the cursor moves on, so that an error in the value names the key's line.
      const std::size_t line = at_ + 1;
      ++at_;
      // Stripped before the test for emptiness, so "key: # note" still takes its value from the
      // lines below.
      std::string value = yamltext::stripComment(split->rest);
      Json v;
      if (!value.empty() && (value[0] == '|' || value[0] == '>')) {
        v = block(n, value);
      } else if (!value.empty()) {
        auto s = yamlScalar(value, depth + 1);
        if (!s) return fail(fmt::format("line {}: {}", line, s.error().message));
        v = std::move(*s);
      } else {
        skipBlank();
        // A list may stand at the same column as its key. Other nested values must be deeper, or
        // the key gets null.
        if (!atEnd() && indent() == n && isItem(trimmed())) v = TRY(seq(n, depth + 1));
        else v = TRY(node(n + 1, depth + 1));
      }
      members[split->key] = std::move(v);
    }
    return mapValue(std::move(members));
  }

  // Collects the lines deeper than parent. The first filled line sets the column b that is cut
  // from the rest, so extra indentation beyond it is kept, and a filled line left of b ends the
  // block.
  Json block(int parent, std::string_view header) {
    std::vector<std::string_view> kept;
    int b = -1;
    while (!atEnd()) {
      std::string_view line = lines_[at_];
      if (trimU(line).empty()) {
        kept.emplace_back();
        ++at_;
        continue;
      }
      const int d = indentOf(line);
      if (d <= parent) break;
      if (b < 0) b = d;
      else if (d < b) break;
      kept.push_back(line.substr(static_cast<std::size_t>(b)));
      ++at_;
    }
    while (!kept.empty() && kept.back().empty()) kept.pop_back();
    std::string out;
    const bool fold = header[0] == '>';
    for (std::size_t k = 0; k < kept.size(); ++k) {
      if (fold) {
        // Folding joins neighbouring lines with a space and turns an empty line into a line break:
        // the lines a, b, empty, c become "a b", a break, then "c".
        if (kept[k].empty()) out += '\n';
        else if (k > 0 && !kept[k - 1].empty()) out.append(" ").append(kept[k]);
        else out += kept[k];
      } else {
        if (k > 0) out += '\n';
        out += kept[k];
      }
    }
    // Blank lines at the end were dropped above, so the text ends in exactly one line break, or in
    // none when the header ends in a minus. An empty block stays empty.
    if (header.back() != '-' && !out.empty()) out += '\n';
    return Json(std::move(out));
  }

  std::vector<std::string> lines_;
  // The next unread line, counted from 0, which is why messages add 1.
  std::size_t at_ = 0;
};

}  // namespace

// A tab becomes two spaces wherever it stands, quoted text included, so a tab in the indentation
// counts as two columns. A carriage return is dropped only before a line feed.
Result<Json> yamlParse(std::string_view text) {
  std::string normal;
  normal.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') continue;
    if (text[k] == '\t') normal += "  ";
    else normal += text[k];
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = normal.find('\n', start);
    if (lf == std::string::npos) {
      // The piece after the last line feed is a line too, possibly an empty one, so empty text
      // gives one blank line and ends up as null.
      lines.push_back(normal.substr(start));
      break;
    }
    lines.push_back(normal.substr(start, lf - start));
    start = lf + 1;
  }
  return LineParser(std::move(lines)).documents();
}

}  // namespace corvane::events
