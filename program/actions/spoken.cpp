/*
 * Reduces a model's reply to the words to be spoken, in passes whose order matters. splitAction
 * lets the dialogue parser take out the action and hands the remaining text to cleanSpeech. That
 * removes asides from the whole text first, then filters and joins the lines, trims quotes and
 * folds blanks. noConspiracy comes last and works on whole sentences. Nothing is kept between
 * calls.
 */
#include "program/actions/spoken.h"

#include <vector>

#include "program/actions/words.h"
#include "program/base/text.h"
#include "program/dialogue/reply_parse.h"

namespace corvane::actions {
namespace {

// The words that mark a sentence as conspiracy talk.
constexpr WordPhrase kConspiracy[] = {
    {"5g"},
    {"conspirac", true},
    {"chemtrail", true},
    {"reptilian", true},
    {"microchip", true},
    {"illuminati"},
    {"lizard people"},
    {"flat earth"},
    {"new world order"},
    {"deep state"},
    {"false flag"},
    {"sheeple"},
    {"wake up people"},
    {"they don't want you to know"},
    {"they dont want you to know"},
    {"the matrix"},
    {"simulation theory"},
    {"qanon"},
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The end of a bracketed aside starting at text[at] (open, then 1 to most characters other than close,
// then close), or npos when none starts there.
std::size_t asideEnd(std::string_view text, std::size_t at, char close, std::size_t most) {
  // Counts characters, not bytes: UTF-8 continuation bytes are passed over, so an accented letter
  // of two bytes counts once. An empty pair such as "()" is no aside and stays in the text.
  std::size_t characters = 0;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == close) return characters >= 1 ? i + 1 : std::string_view::npos;
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++characters > most) return std::string_view::npos;
  }
  return std::string_view::npos;
}

std::string withoutAsides(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A bracket that opens no aside is copied like any other character and the scan moves on by one,
  // so a short aside inside an overlong one is still found. Asides do not nest: "(a (b) c)" ends
  // at the first ")" and leaves " c)".
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = std::string_view::npos;
    if (text[i] == '(') end = asideEnd(text, i, ')', 60);
    else if (text[i] == '[') end = asideEnd(text, i, ']', 40);
    if (end != std::string_view::npos) {
      i = end;
      continue;
    }
    out += text[i++];
  }
  return out;
}

// Leading stars and blanks are skipped, so "** Tone: calm" is recognised. Seven characters are
// enough for the longest marker, "action:".
bool markerLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == '*' || isSpace(line[i]))) ++i;
  std::string head = lowerAscii(line.substr(i, 7));
  for (std::string_view marker : {"tone:", "tone :", "emote:", "action:"})
    if (std::string_view(head).starts_with(marker)) return true;
  return false;
}

// A speaker's label is one word before the line's first colon. A label of digits alone is a clock time
// or a score ("12:30"), not a name, and stays.
std::string withoutLabel(std::string_view line) {
  // The label must be 1 to 29 bytes long. "Anna: hi" becomes "hi", while "Officer Anna: hi" stays
  // whole because of the blank.
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon < 1 || colon > 29) return std::string(line);
  std::string_view label = line.substr(0, colon);
  if (label.find_first_of(" \t") != std::string_view::npos) return std::string(line);
  if (label.find_first_not_of("0123456789") == std::string_view::npos) return std::string(line);
  return std::string(trimSpace(line.substr(colon + 1)));
}

// Repeats until a full round cuts nothing, since quotes and blanks can be layered in any order.
// The curly quotes are three bytes each and are cut as a whole, so no character is split.
std::string trimQuotes(std::string_view text) {
  static constexpr std::string_view kLeft = "\xE2\x80\x9C", kRight = "\xE2\x80\x9D";
  for (bool cut = true; cut && !text.empty();) {
    cut = false;
    for (std::string_view q : {std::string_view("\""), std::string_view(" "), kLeft, kRight}) {
      if (text.starts_with(q)) {
        text.remove_prefix(q.size());
        cut = true;
      }
      if (text.ends_with(q)) {
        text.remove_suffix(q.size());
        cut = true;
      }
    }
  }
  return std::string(text);
}

std::string foldBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (!isSpace(text[i])) {
      out += text[i++];
      continue;
    }
    while (i < text.size() && isSpace(text[i])) ++i;
    out += ' ';
  }
  return out;
}

}  // namespace

ChosenAction splitAction(std::string_view reply) {
  dialogue::ActionSplit split = dialogue::splitAction(reply);
  ChosenAction out;
  out.name = std::move(split.name);
  out.params = std::move(split.params);
  // The cut before a second action is made only when a first one was found; otherwise the whole
  // text is cleaned.
  out.speech = cleanSpeech(out.name.empty() ? split.text : dialogue::speechBeforeAction(split.text));
  return out;
}

std::string cleanSpeech(std::string_view text) {
  std::string clean = withoutAsides(trimSpace(text));
  std::string joined;
  std::size_t start = 0;
  // The last line sets start to one past the size, which ends the loop. An empty text makes one
  // pass with an empty line.
  while (start <= clean.size()) {
    std::size_t end = clean.find('\n', start);
    if (end == std::string::npos) end = clean.size();
    std::string_view line = trimSpace(std::string_view(clean).substr(start, end - start));
    start = end + 1;
    // Markers are tested before labels are removed. Otherwise "tone: calm" would lose its first
    // word as a label and "calm" would be spoken.
    if (line.empty() || markerLine(line)) continue;
    if (!joined.empty()) joined += ' ';
    joined += withoutLabel(line);
  }
  // Blanks are folded before the phrase check because phrases such as "deep state" hold a single
  // blank and would miss a doubled one.
  return noConspiracy(foldBlanks(trimQuotes(joined)));
}

std::string noConspiracy(std::string_view text) {
  // Lower-casing ASCII keeps the length, so positions in text also fit lowered.
  const std::string lowered = lowerAscii(text);
  if (!hasWordPhrase(lowered, kConspiracy)) return std::string(text);
  std::string out;
  std::size_t i = 0;
  auto mark = [](char c) { return c == '.' || c == '!' || c == '?'; };
  while (i < text.size()) {
    if (mark(text[i])) {
      ++i;  // marks outside a sentence are lost
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && !mark(text[i])) ++i;
    while (i < text.size() && mark(text[i])) ++i;
    // A sentence includes its closing run of marks, such as "?!". "Nice day. The deep state did
    // it! Bye." becomes "Nice day. Bye."
    std::string_view sentence = text.substr(start, i - start);
    if (hasWordPhrase(std::string_view(lowered).substr(start, i - start), kConspiracy)) continue;
    sentence = trimSpace(sentence);
    if (sentence.empty()) continue;
    if (!out.empty()) out += ' ';
    out += sentence;
  }
  return out;
}

}  // namespace corvane::actions
