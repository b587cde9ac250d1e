// The lexer (template text to pieces) and the tokenizer (expression text to tokens).
#include <fmt/format.h>

#include "program/base/text.h"
#include "program/templates/jinja_syntax.h"

namespace corvane::templates {

namespace {

// Cuts template text into pieces and expression text into tokens, in two independent passes. jLex
// walks from one opening delimiter to the next, carrying the trim marker and line state of the
// previous tag over to the text that follows it, and gives text, expression and statement pieces
// with their line numbers. Comments leave no piece of their own, though they follow the same
// whitespace rules. jTokens later splits the inside of a tag into strings, numbers, names and
// operators. Both stop at the first error.
bool isLineSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimLeftLineSpace(std::string_view s) {
  while (!s.empty() && isLineSpace(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trimRightLineSpace(std::string_view s) {
  while (!s.empty() && isLineSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool onlySpacesAndTabs(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// Line numbers of positions that only move forward.
class LineCounter {
 public:
  // Positions must not decrease between calls: the scan resumes where the last one stopped, so the
  // whole template is counted once. A smaller position would get the line already reached.
  explicit LineCounter(std::string_view text) : text_(text) {}
  int at(std::size_t pos) {
    for (; at_ < pos && at_ < text_.size(); ++at_)
      if (text_[at_] == '\n') ++line_;
    return line_;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

}  // namespace

// A text piece precedes every tag and one ends the list, even when empty: a{{ b }}c gives t, e, t,
// and empty input gives a single empty t.
Result<std::vector<jPiece>> jLex(std::string_view text) {
  std::vector<jPiece> pieces;
  LineCounter lines(text);
  std::size_t pos = 0;
  bool previousRightTrim = false;
  bool atLineStart = true;  // the next text begins at the start of the template or of a line
  for (;;) {
    std::size_t open = pos;
    for (; open + 1 < text.size(); ++open)
      if (text[open] == '{' && (text[open + 1] == '{' || text[open + 1] == '%' || text[open + 1] == '#')) break;
    if (open + 1 >= text.size()) {
      std::string_view rest = text.substr(pos);
      if (previousRightTrim) rest = trimLeftLineSpace(rest);
      pieces.push_back({'t', std::string(rest), lines.at(pos)});
      return pieces;
    }
    char kind = text[open + 1];
    const char* closer = kind == '{' ? "}}" : kind == '%' ? "%}" : "#}";
    // The search starts behind the opening pair, so the % of {%} cannot serve as opener and closer
    // at once. It takes the first closer it finds, even between quotes.
    std::size_t close = text.find(closer, open + 2);
    if (close == std::string_view::npos)
      return fail(fmt::format("line {}: {} is never closed", lines.at(open), text.substr(open, 2)));

    std::string_view inside = text.substr(open + 2, close - open - 2);
    bool leftTrim = !inside.empty() && inside.front() == '-';
    bool rightTrim = !inside.empty() && inside.back() == '-';
    // A lone dash is both the first and the last character and sets both trims; removing it twice
    // would shrink an empty view, which is undefined.
    if (inside.size() == 1 && leftTrim) {
      inside = {};
    } else {
      if (leftTrim) inside.remove_prefix(1);
      if (rightTrim) inside.remove_suffix(1);
    }
    std::string_view tagText = trimSpace(inside);

    std::string_view before = text.substr(pos, open - pos);
    int beforeLine = lines.at(pos);
    bool standalone = false;
    if (previousRightTrim) before = trimLeftLineSpace(before);
    if (leftTrim) {
      before = trimRightLineSpace(before);
    } else if (kind != '{') {
      // A statement or comment tag with nothing but blanks before it on its line loses that
      // indentation. When before holds no line feed, atLineStart tells whether it begins a line.
      // In "a\n  {% if x %}\nb" the text becomes "a\n", and the feed behind the tag is skipped
      // below, leaving "b".
      std::size_t lastFeed = before.rfind('\n');
      std::string_view tail = lastFeed == std::string_view::npos ? before : before.substr(lastFeed + 1);
      if (onlySpacesAndTabs(tail) && (lastFeed != std::string_view::npos || atLineStart)) {
        before.remove_suffix(tail.size());
        standalone = true;
      }
    }
    pieces.push_back({'t', std::string(before), beforeLine});

    std::size_t after = close + 2;
    int tagLine = lines.at(close);
    if (kind == '{') pieces.push_back({'e', std::string(tagText), tagLine});
    else if (kind == '%') pieces.push_back({'s', std::string(tagText), tagLine});

    atLineStart = false;
    // An include gives up its indentation but keeps the line break behind it. With two tags on one
    // line, the second finds atLineStart false and its line break stays as well.
    if (!rightTrim && standalone && !tagText.starts_with("include")) {
      if (text.substr(after).starts_with("\n")) {
        after += 1;
        atLineStart = true;
      } else if (text.substr(after).starts_with("\r\n")) {
        after += 2;
        atLineStart = true;
      }
    }
    previousRightTrim = rightTrim;
    pos = after;
  }
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNamePart(char c) { return isNameStart(c) || isDigit(c); }

constexpr std::string_view kTwoCharOps[] = {"==", "!=", "<=", ">=", "&&", "||", "//"};
constexpr std::string_view kOneCharOps = "+-*/%<>()[]{}.,:|~!?=";

}  // namespace

Result<std::vector<jTok>> jTokens(std::string_view text) {
  std::vector<jTok> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (isLineSpace(c)) {
      ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      std::string s;
      std::size_t j = i + 1;
      bool closed = false;
      while (j < text.size()) {
        char d = text[j];
        if (d == c) {
          closed = true;
          ++j;
          break;
        }
        // \n and \t are translated; any other escaped character stands for itself, so \" does not
        // close the string. A backslash at the very end is kept as text, and the string then fails
        // as unclosed.
        if (d == '\\' && j + 1 < text.size()) {
          char e = text[j + 1];
          s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          j += 2;
          continue;
        }
        s += d;
        ++j;
      }
      if (!closed) return fail("unclosed string");
      tokens.push_back({TokKind::Str, std::move(s)});
      i = j;
      continue;
    }
    if (isDigit(c)) {
      std::size_t j = i;
      // A dot belongs to the number only when a digit follows: 1.5 is one token, while 1.x is a
      // number, a dot and a name.
      while (j < text.size() && (isDigit(text[j]) || (text[j] == '.' && j + 1 < text.size() && isDigit(text[j + 1]))))
        ++j;
      tokens.push_back({TokKind::Num, std::string(text.substr(i, j - i))});
      i = j;
      continue;
    }
    if (isNameStart(c)) {
      std::size_t j = i;
      while (j < text.size() && isNamePart(text[j])) ++j;
      tokens.push_back({TokKind::Id, std::string(text.substr(i, j - i))});
      i = j;
      continue;
    }
    bool matched = false;
    // Longer operators go first, or <= would come out as < and =. A single & is in neither table
    // and ends in the error below.
    for (auto op : kTwoCharOps)
      if (text.substr(i, 2) == op) {
        tokens.push_back({TokKind::Op, std::string(op)});
        i += 2;
        matched = true;
        break;
      }
    if (matched) continue;
    if (kOneCharOps.find(c) != std::string_view::npos) {
      tokens.push_back({TokKind::Op, std::string(1, c)});
      ++i;
      continue;
    }
    // The whole character is decoded so that the message quotes all its bytes rather than a broken
    // part of a UTF-8 sequence.
    Rune rune = decodeRune(text, i);
    return fail(fmt::format("unexpected {}", quote(text.substr(i, rune.width))));
  }
  return tokens;
}

}  // namespace corvane::templates
