/*
 * Turns the markdown of a lore pack into plain records and supplies the string functions that
 * clean, key and shorten them. parseLoreMD walks the text line by line: headings open sections,
 * table rows and bullets become short strings, and other lines become sentences. What comes before
 * the first section heading is gathered into the introduction. Body lines holding a meta phrase
 * are dropped. Nothing here keeps state between calls; the two word tables are constant.
 */
#include "program/memory/lore_text.h"

#include <algorithm>
#include <array>

#include "program/base/text.h"
#include "program/templates/jinja_value.h"
#include "program/templates/unicode_case.h"

namespace corvane::memory {
namespace {

// Notes for the pack's authors carry these; a line or sentence holding one never reaches a prompt.
constexpr std::array<std::string_view, 29> kMetaPhrases = {"status:",
                                                           "verify",
                                                           "verified",
                                                           "verification",
                                                           "grand theft auto",
                                                           "gta ",
                                                           "gta,",
                                                           "hd universe",
                                                           "hd continuity",
                                                           "3d-universe",
                                                           "3d universe",
                                                           "characters speak",
                                                           "do not ",
                                                           "provisional",
                                                           "unverified",
                                                           "canon",
                                                           "developer",
                                                           "dataset",
                                                           "draft",
                                                           "`",
                                                           "simulation guidance",
                                                           "official material",
                                                           "rockstar",
                                                           "proposed",
                                                           "not official",
                                                           "must not be injected",
                                                           "do not inject",
                                                           "see ../",
                                                           "this file"};

// Matched whole and byte for byte, so the word must already be in lower case. loreWords leaves
// apostrophes in place, so forms such as "you're" need their own entries.
constexpr std::array<std::string_view, 93> kCommonWords = {
    "about",  "after",   "again",  "also",   "always",  "around", "because",   "been",   "before", "being",   "could",
    "didn",   "doesn",   "don",    "doing",  "going",   "gonna",  "gotta",     "have",   "here",   "into",    "just",
    "know",   "like",    "little", "look",   "maybe",   "more",   "much",      "need",   "never",  "nothing", "only",
    "other",  "really",  "right",  "said",   "should",  "some",   "something", "still",  "sure",   "take",    "than",
    "that",   "their",   "them",   "then",   "there",   "these",  "they",      "thing",  "think",  "this",    "those",
    "though", "through", "time",   "today",  "tonight", "want",   "what",      "when",   "where",  "which",   "while",
    "with",   "would",   "yeah",   "your",   "you're",  "you'll", "yours",     "from",   "were",   "will",    "well",
    "okay",   "alright", "make",   "made",   "every",   "even",   "here's",    "that's", "what's", "it's",    "i'm",
    "don't",  "can't",   "won't",  "didn't", "there's"};

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool asciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string joinWith(const std::vector<std::string>& parts, std::string_view separator, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (i > from) out += separator;
    out += parts[i];
  }
  return out;
}

// chars is a set, not a sequence: each end loses characters until one outside the set is met. The
// result is a view into s, so the text behind it must outlive the result.
std::string_view trimChars(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// The words of a text split at white space, as the UTF-8 text holds them.
std::vector<std::string> fields(std::string_view text) {
  std::vector<std::string> out;
  std::size_t wordStart = 0;
  bool inWord = false;
  for (std::size_t i = 0; i < text.size();) {
    // Decoding whole runes lets Unicode spaces split words too, and stepping by the rune's width
    // keeps the cuts on character borders.
    auto rune = templates::decodeRune(text, i);
    bool space = templates::isSpaceRune(rune.code);
    if (space && inWord) out.emplace_back(text.substr(wordStart, i - wordStart));
    if (!space && !inWord) wordStart = i;
    inWord = !space;
    i += rune.width;
  }
  if (inWord) out.emplace_back(text.substr(wordStart));
  return out;
}

// Joining with spaces makes the gap after the first cell part of the test: the cells "Class" and
// "Price" give "class price" and match, while a first cell "Classic" does not.
bool isHeaderRow(const std::vector<std::string>& cells) {
  std::string joined = lowerText(joinWith(cells, " "));
  if (joined.find("manufacturer") != std::string::npos && joined.find("reputation") != std::string::npos) return true;
  return startsWith(joined, "class ") || startsWith(joined, "scope ");
}

}  // namespace

std::string lowerText(std::string_view text) { return templates::mapRunes(text, templates::lowerRune); }

std::string trimmedText(std::string_view text) { return std::string(templates::trimSpaceRunes(text)); }

// Phrases match inside longer words too: "Canonical" holds "canon" and counts as a note. A short
// phrase added to the table can therefore drop many more lines than expected.
bool loreMeta(std::string_view text) {
  std::string lower = lowerText(text);
  return std::any_of(kMetaPhrases.begin(), kMetaPhrases.end(),
                     [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; });
}

bool isCommonWord(std::string_view lowerWord) {
  return std::find(kCommonWords.begin(), kCommonWords.end(), lowerWord) != kCommonWords.end();
}

// A mark ends a sentence only when white space follows, so "Costs 3.5 million" stays whole. The
// mark is left out of the piece and "." takes its place: "Is it open? Yes." gives "Is it open.
// Yes."
std::string loreCleanSentences(std::string_view line) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if ((c == '.' || c == '!' || c == '?') && i + 1 < line.size() && asciiSpace(line[i + 1])) {
      pieces.emplace_back(line.substr(start, i - start));
      std::size_t next = i + 1;
      while (next < line.size() && asciiSpace(line[next])) ++next;
      start = next;
      i = next - 1;
    }
  }
  pieces.emplace_back(line.substr(std::min(start, line.size())));
  std::vector<std::string> kept;
  for (const auto& piece : pieces) {
    std::string p = trimmedText(piece);
    if (p.empty() || loreMeta(p)) continue;
    while (!p.empty() && p.back() == '.') p.pop_back();
    kept.push_back(p + ".");
  }
  return joinWith(kept, " ");
}

std::vector<std::string> loreWords(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& field : fields(lowerText(text))) {
    // Punctuation goes first, so that "about," is looked up as "about" and "(Bay)" is measured as
    // 3 bytes. Repeated words are kept.
    std::string_view word = trimChars(field, ".,:;()");
    if (word.size() > 4 && !isCommonWord(word)) out.emplace_back(word);
  }
  return out;
}

// Works on the bytes of the lowered text, so a letter outside a-z separates like a space: "Café
// Rojo" becomes "caf_rojo". A text with nothing to keep gives an empty slug.
std::string loreSlug(std::string_view text) {
  std::string out;
  bool run = false;
  for (char c : lowerText(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // The "_" waits until another kept character arrives, which keeps it off both ends.
      if (run && !out.empty()) out += '_';
      run = false;
      out += c;
    } else {
      run = true;
    }
  }
  return out;
}

// Each "(" pairs with the first ")" after it, so nesting is not followed: "A (b (c) d)" becomes "A
// d)". From an unclosed "(" on, the text stays.
std::string loreStripParen(std::string_view text) {
  std::string out;
  std::size_t from = 0;  // the end of the last removed part
  while (true) {
    std::size_t open = text.find('(', from);
    if (open == std::string_view::npos) break;
    std::size_t close = text.find(')', open + 1);
    if (close == std::string_view::npos) break;
    std::size_t begin = open;
    while (begin > from && asciiSpace(text[begin - 1])) --begin;
    out.append(text.substr(from, begin - from));
    from = close + 1;
  }
  out.append(text.substr(from));
  return trimmedText(out);
}

std::string loreParen(std::string_view text) {
  std::size_t open = text.find('(');
  if (open == std::string_view::npos) return "";
  std::size_t close = text.find(')', open + 1);
  if (close == std::string_view::npos) return "";
  return std::string(text.substr(open + 1, close - open - 1));
}

// The test is that upper-casing changes nothing, so digits pass as well: "(1986)" gives "1986",
// while "(Docks)" gives "". The limit of 6 counts bytes.
std::string loreAcronym(std::string_view text) {
  std::string inside = loreParen(text);
  if (inside.empty() || inside.size() > 6) return "";
  if (templates::mapRunes(inside, templates::upperRune) != inside) return "";
  return lowerText(inside);
}

// Needs the raw text, since parseLoreMD drops body lines that hold "status:". A label with no
// letter or "_" after it is passed over and the search goes on. The word ends at the first other
// character, so "Status: work-in-progress" gives "work".
std::string loreStatus(std::string_view raw) {
  std::string lower = lowerText(raw);
  for (std::size_t at = lower.find("status:"); at != std::string::npos; at = lower.find("status:", at + 1)) {
    std::size_t i = at + 7;
    while (i < lower.size() && asciiSpace(lower[i])) ++i;
    std::size_t begin = i;
    while (i < lower.size() && ((lower[i] >= 'a' && lower[i] <= 'z') || lower[i] == '_')) ++i;
    if (i > begin) return lower.substr(begin, i - begin);
  }
  return "simulation";
}

std::string trimLore(std::string_view text, std::size_t limit) {
  std::string collapsed = joinWith(fields(text), " ");
  if (collapsed.size() <= limit) return collapsed;
  std::string_view head(collapsed.data(), limit);
  std::size_t mark = head.find_last_of(".;");
  // With a limit of 20, "He runs a bar; she owns boats" has its last mark at index 13, past 10,
  // and becomes "He runs a bar;". A mark in the first half would throw away too much of the text.
  if (mark != std::string_view::npos && mark > limit / 2) return collapsed.substr(0, mark + 1);
  return trimmedText(cutAtCharacter(collapsed, limit)) + "...";
}

LoreDoc parseLoreMD(std::string_view text) {
  LoreDoc doc;
  std::vector<std::string> intro;
  // Points into doc.Sections, which may move its elements when it grows, so it is set anew after
  // each push_back. Null means that no section has begun and text goes to the introduction.
  LoreSection* section = nullptr;
  auto addRow = [&](std::string row) {
    if (section) section->Bullets.push_back(std::move(row));
    else intro.push_back(row + ".");
  };
  std::string clean;
  for (char c : text)
    if (c != '\r') clean += c;
  std::size_t start = 0;
  // The <= lets a text without a final newline, even an empty one, give its last line; start then
  // lies past the end and the loop stops.
  while (start <= clean.size()) {
    std::size_t end = clean.find('\n', start);
    if (end == std::string::npos) end = clean.size();
    std::string line = trimmedText(std::string_view(clean).substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    // Headings come before the meta test, so one holding "draft" still opens its section. A later
    // "# " line replaces the title and leaves the current section open.
    if (startsWith(line, "# ")) {
      doc.Title = trimmedText(line.substr(2));
    } else if (startsWith(line, "## ") || startsWith(line, "### ")) {
      std::string_view title = line;
      while (!title.empty() && (title.front() == '#' || title.front() == ' ')) title.remove_prefix(1);
      doc.Sections.push_back({trimmedText(title), "", {}});
      section = &doc.Sections.back();
    } else if (startsWith(line, "|---") || startsWith(line, "| ---") || loreMeta(line)) {
      continue;
    } else if (startsWith(line, "|")) {
      std::vector<std::string> cells;
      // Outer bars go first, or the split would yield an empty cell at each end. "| Harbor | docks
      // | quiet |" gives three cells and the row "Harbor: docks, quiet".
      std::string_view inner = trimChars(line, "| ");
      std::size_t from = 0;
      while (true) {
        std::size_t bar = inner.find('|', from);
        cells.push_back(
            trimmedText(inner.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from)));
        if (bar == std::string_view::npos) break;
        from = bar + 1;
      }
      if (cells.size() < 2 || isHeaderRow(cells)) continue;
      addRow(cells[0] + ": " + joinWith(cells, ", ", 1));
    } else if (startsWith(line, "- ")) {
      addRow(trimmedText(line.substr(2)));
    } else {
      std::string paragraph = loreCleanSentences(line);
      if (paragraph.empty()) continue;
      // Successive lines of a section run on as one text; the trim removes the leading space while
      // Text is still empty.
      if (section) section->Text = trimmedText(section->Text + " " + paragraph);
      else intro.push_back(paragraph);
    }
  }
  doc.Intro = trimmedText(joinWith(intro, " "));
  return doc;
}

}  // namespace corvane::memory
