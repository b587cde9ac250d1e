/*
 * Keeps generated replies from sounding repetitive, both by editing a finished reply and by
 * writing notes for the next prompt. The editing functions allow a filler, pet name or Spanish
 * interjection now and then, and remove it if the speaker's latest lines already had one; repeatOf
 * looks for an earlier line that says nearly the same. All of them judge by the History of the
 * record they are given, so the reply under test must not be in it yet. The notes come back as a
 * list that is empty or holds one text. Only repeatOf looks beyond the record, at the dialogue
 * log.
 */
#include "program/dialogue/guardrails.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "program/base/clock.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/dialogue/dialogue_log.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

constexpr std::array<std::string_view, 14> kFillerWords = {
    "literally", "high-key",   "highkey", "high key", "lowkey",  "low-key", "low key",
    "obsessed",  "vibe check", "slay",    "no cap",   "deadass", "on god",  "for real for real"};
// Kept apart from the fillers because they get a stricter pattern in fillerPatterns. "mijo" and
// "mija" are also in kSpanish, so both filters can act on them.
constexpr std::array<std::string_view, 17> kPetNames = {"bro",     "bruh",       "babe",    "bestie", "fam", "brah",
                                                        "dawg",    "sweetheart", "sweetie", "honey",  "hon", "darling",
                                                        "darlin'", "papi",       "mami",    "mija",   "mijo"};
// Entries must be lower case: findInterjection compares them with a lowered copy of the text.
constexpr std::array<std::string_view, 8> kSpanish = {"mira", "coño", "cono", "oye", "ay", "asere", "mijo", "mija"};
// Ordinary four-word runs that grSharedRun doesn't count as repetition. They are compared with
// whole runs, so they have an effect only when it is called with a length of 4.
constexpr std::array<std::string_view, 10> kStockPhrases = {
    "i don't know what", "what are you doing", "do you want to",  "i don't know if",  "are you going to",
    "i want to be",      "i'm not going to",   "you know what i", "what do you mean", "i don't want to"};
// Words too common to be a topic. repeatedTopicNote looks only at words longer than four bytes, so
// a shorter entry here would change nothing.
const std::set<std::string, std::less<>> kTopicStopWords = {
    "about",   "above",      "after",  "again",      "against", "almost",  "alone",  "along",  "already",
    "always",  "another",    "anyone", "anything",   "around",  "because", "before", "being",  "better",
    "between", "bring",      "can't",  "could",      "didn't",  "doesn't", "doing",  "don't",  "enough",
    "every",   "everything", "gonna",  "gotta",      "going",   "great",   "having", "little", "looking",
    "maybe",   "might",      "never",  "nothing",    "really",  "right",   "should", "since",  "something",
    "still",   "thank",      "thanks", "that's",     "their",   "there",   "these",  "thing",  "things",
    "think",   "those",      "though", "through",    "today",   "tonight", "toward", "under",  "until",
    "wanna",   "where",      "which",  "while",      "whole",   "without", "would",  "you're", "you've",
    "yours",   "jason",      "lucia",  "sweetheart", "honey",   "people",  "place",  "night",  "coming",
    "alright", "later",      "first"};

std::string trimmed(std::string_view text) { return std::string(trimSpace(text)); }

// Puts a backslash before each character with a meaning in patterns, so a listed word matches
// literally; "high-key" becomes "high\-key".
std::string escapeRegex(std::string_view word) {
  std::string out;
  for (char c : word) {
    if (std::string_view("\\^$.|?*+()[]{}-").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string replaceAll(const std::string& text, const Regex& re, const char* with) { return re.replaceAll(text, with); }

// Newest first, at most max lines; lines of other speakers in the same history are passed over and
// don't use up the limit. The pointers lead into npc.History, so they hold only as long as that
// record lives unchanged.
std::vector<const npcs::Line*> ownLines(const npcs::NPC& npc, std::size_t max) {
  std::vector<const npcs::Line*> out;
  for (auto it = npc.History.rbegin(); it != npc.History.rend() && out.size() < max; ++it)
    if (it->Speaker == npc.Name) out.push_back(&*it);
  return out;
}

// The caller must make sure that from + count is within the list; nothing is checked here.
std::string joinWords(const std::vector<std::string>& words, std::size_t from, std::size_t count) {
  std::string out;
  for (std::size_t i = from; i < from + count; ++i) {
    if (i > from) out += ' ';
    out += words[i];
  }
  return out;
}

// The compiled patterns of one filler or pet name, made once: compiling them per reply cost
// milliseconds.
struct WordPatterns {
  std::string_view word;
  bool pet = false;
  Regex whole;  // the word as a whole word
  Regex cut;    // the word with the commas or the sentence end around it
};

// Built at the first call and shared from then on. Pet names come before fillers, and tameFillers
// goes through the table in this order, so a pet name gets the one allowed place first.
const std::vector<WordPatterns>& fillerPatterns() {
  static const std::vector<WordPatterns> table = [] {
    std::vector<WordPatterns> out;
    auto add = [&](std::string_view word, bool pet) {
      std::string w = escapeRegex(word);
      // A pet name is cut only at the start of the text or before a comma, sentence end or the end
      // of the text, so "Come on, bro." matches while "my bro called" stays. A filler is cut
      // wherever it stands as a whole word, with the commas next to it.
      out.push_back({word, pet, Regex("(?i)\\b" + w + "\\b"),
                     Regex(pet ? "(?i)^\\s*" + w + "\\b\\s*,?|,?\\s*\\b" + w + "\\b\\s*(?:,|[.!?]|$)"
                               : "(?i)(,\\s*)?\\b" + w + "\\b(\\s*,)?")});
    };
    for (auto w : kPetNames) add(w, true);
    for (auto w : kFillerWords) add(w, false);
    return out;
  }();
  return table;
}

// A code point that counts as a letter next to an interjection: ASCII letters, Latin letters with
// accents and anything from Greek on, except general punctuation and CJK punctuation.
bool letterAt(std::string_view text, std::size_t pos, bool before) {
  // Looking back, the previous byte may be the tail of a longer UTF-8 character, so the position
  // moves to that character's first byte before decoding.
  if (before) {
    if (pos == 0) return false;
    std::size_t i = pos - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    pos = i;
  } else if (pos >= text.size()) {
    return false;
  }
  auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
  char32_t cp = 0;
  // The first byte tells how many bytes follow and how many of its own bits count. For "é", bytes
  // C3 A9, one follows: 3 shifted by 6 plus 0x29 gives 0xE9, which is a letter.
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra && pos + k < text.size(); ++k) cp = (cp << 6) | (text[pos + k] & 0x3F);
  // Below 0xC0 lie signs such as "¿" and "¡", so an interjection right after one is still found.
  // 0xD7 and 0xF7 are the multiplication and division signs.
  if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7) return false;
  if (cp >= 0x2000 && cp <= 0x2BFF) return false;
  if (cp >= 0x3000 && cp <= 0x303F) return false;
  return true;
}

// The first interjection at or after from: (position, length), or npos.
std::pair<std::size_t, std::size_t> findInterjection(std::string_view text, std::size_t from) {
  // Lowering only ASCII letters leaves the byte positions as they are, so an index into lower is
  // also one into text.
  std::string lower = lowerAscii(text);
  for (std::size_t i = from; i < text.size(); ++i) {
    // Both neighbours must be something other than a letter: the "ay" in "day" is refused here
    // because of the "d", and the second test refuses a word that merely begins like an
    // interjection.
    if (letterAt(text, i, true)) continue;
    for (auto w : kSpanish) {
      if (lower.compare(i, w.size(), w) != 0) continue;
      if (letterAt(text, i + w.size(), false)) continue;
      return {i, w.size()};
    }
  }
  return {std::string_view::npos, 0};
}

// Each hit goes together with the commas and "..." right after it, and a space takes its place so
// the words around it don't join. Doubled spaces are left for tameSpanish to fold.
std::string removeInterjections(std::string text, std::size_t from) {
  for (;;) {
    auto [at, length] = findInterjection(text, from);
    if (at == std::string::npos) return text;
    std::size_t after = at + length;
    for (;;) {
      if (after < text.size() && text[after] == ',') ++after;
      else if (text.compare(after, 3, "...") == 0) after += 3;
      else break;
    }
    text = text.substr(0, at) + " " + text.substr(after);
    // Continues behind the inserted space, so what was already searched isn't searched again and
    // the loop comes to an end.
    from = at + 1;
  }
}

}  // namespace

// What is heard of a reply: passages between asterisks are dropped and whitespace is folded.
// "*shrugs* Fine by me*" has three asterisks; the first two enclose a passage, the third has no
// partner and is skipped, which leaves "Fine by me". In "*shrugs and leaves" the only asterisk is
// skipped, so the words stay.
std::string spokenText(std::string_view text) {
  std::string out;
  bool inside = false;
  std::size_t lastStar = text.rfind('*');
  std::size_t stars = std::count(text.begin(), text.end(), '*');
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '*') {
      // An unpaired last asterisk is dropped, not an opening of a passage.
      if (!inside && stars % 2 == 1 && i == lastStar) continue;
      inside = !inside;
      continue;
    }
    if (!inside) out += text[i];
  }
  std::string folded;
  for (char c : out) {
    bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (space) {
      if (!folded.empty() && folded.back() != ' ') folded += ' ';
    } else {
      folded += c;
    }
  }
  return trimmed(folded);
}

// Lower-cased runs of ASCII letters, digits and apostrophes; any other byte ends a word. "Don't
// go, now!" gives "don't", "go", "now".
std::vector<std::string> grWords(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '\'') {
      word += l;
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      // A moved-from string has no guaranteed content, so it is cleared before the next word is
      // collected.
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

double grSimilar(std::string_view a, std::string_view b) {
  auto wa = grWords(a), wb = grWords(b);
  if (wa.size() < 3 || wb.size() < 3) return lowerAscii(trimSpace(a)) == lowerAscii(trimSpace(b)) ? 1.0 : 0.0;
  std::set<std::string> setA(wa.begin(), wa.end());
  std::set<std::string> sharedWords;
  for (const auto& w : wb)
    if (setA.count(w)) sharedWords.insert(w);
  double shared = static_cast<double>(sharedWords.size());
  double denominator = std::max(1.0, static_cast<double>(wb.size() + setA.size()) - shared);
  double result = shared / denominator;
  // The spaces around the text and around each run make the search match whole words only. Five
  // words in the same order lift the result to at least 0.9, however much else differs.
  std::string joinedA = " " + joinWords(wa, 0, wa.size()) + " ";
  for (std::size_t i = 0; i + 5 <= wb.size(); ++i)
    if (joinedA.find(" " + joinWords(wb, i, 5) + " ") != std::string::npos) return std::max(result, 0.9);
  return result;
}

// True if both texts contain the same n words in a row, stock phrases aside. An n below 1 is
// treated as 1, and a text shorter than the run can't match.
bool grSharedRun(std::string_view a, std::string_view b, int n) {
  auto wa = grWords(a), wb = grWords(b);
  std::size_t count = n < 1 ? 1 : static_cast<std::size_t>(n);
  if (wa.size() < count || wb.size() < count) return false;
  std::string joinedA = " " + joinWords(wa, 0, wa.size()) + " ";
  for (std::size_t i = 0; i + count <= wb.size(); ++i) {
    std::string run = joinWords(wb, i, count);
    if (std::find(kStockPhrases.begin(), kStockPhrases.end(), run) != kStockPhrases.end()) continue;
    if (joinedA.find(" " + run + " ") != std::string::npos) return true;
  }
  return false;
}

// Returns the earlier line as it was stored, with its asterisk passages, or an empty string if
// nothing is close. A reply without spoken words is never a repeat.
std::string repeatOf(std::string_view speaker, std::string_view reply, const npcs::NPC& npc) {
  std::string spoken = spokenText(reply);
  if (spoken.empty()) return {};
  auto own = ownLines(npc, 25);
  for (std::size_t k = 0; k < own.size(); ++k) {
    std::string earlier = spokenText(own[k]->Text);
    // All 25 own lines are checked for likeness, but a shared run of four words counts only in the
    // ten newest, since such short runs turn up again by chance in older ones.
    if (grSimilar(earlier, spoken) >= 0.62 || (k < 10 && grSharedRun(earlier, spoken, 4))) return own[k]->Text;
  }
  auto log = lastDialogueLines(60);
  SystemTime since = clock().now() - 300s;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const DLine& line = log[i];
    // Here only what others said within the last five minutes counts; the speaker's own lines were
    // covered above. The bar is higher, 0.68 instead of 0.62, and four shared words alone are not
    // enough.
    if (line.Time.at() < since || line.SpeakerID == speaker) continue;
    if (grSimilar(spokenText(line.Text), spoken) >= 0.68) return line.Text;
  }
  return {};
}

std::string tameFillers(std::string_view reply, const npcs::NPC& npc) {
  std::vector<std::string> recent;
  for (const auto* l : ownLines(npc, 3)) recent.push_back(lowerAscii(l->Text));
  const auto& patterns = fillerPatterns();
  // One filler or pet name may stay per reply, and none if either of the speaker's two newest
  // lines had one. The third newest line blocks only the same word, through mayKeep below.
  int allowance = 1;
  for (std::size_t i = 0; i < recent.size() && i < 2 && allowance; ++i)
    for (const auto& p : patterns)
      if (p.whole.find(recent[i])) allowance = 0;
  int kept = 0;
  std::string text(reply);
  for (const auto& p : patterns) {
    const Regex& re = p.cut;
    if (!re.find(text)) continue;
    bool mayKeep = kept < allowance;
    for (const auto& r : recent)
      if (p.whole.find(r)) mayKeep = false;
    // Counts over the whole table, so a kept word uses up the allowance for those after it. With
    // no earlier lines, "Yo bro, that's literally wild" keeps "bro" and loses "literally".
    if (mayKeep) ++kept;
    bool first = true;
    // Taken before the replacement so the callback can tell whether a match stands at the very
    // start of the reply.
    const std::string current = trimmed(text);
    text = re.replaceAll(text, [&](const RegexMatch& m) {
      std::string with;
      if (first && mayKeep) {
        with = m.str();
      } else {
        // A removed word must leave its sentence intact. "Come on, bro." keeps the full stop, and
        // "Come on, bro, let's go" keeps one comma. In "Bro, let's go" the match opens the text,
        // so its comma goes too and the result is "Let's go".
        std::string t = trimmed(m.view());
        char tail = t.empty() ? 0 : t.back();
        if (tail == '.' || tail == '!' || tail == '?') with = std::string(1, tail) + " ";
        else if (tail == ',' && current.rfind(t, 0) != 0) with = ", ";
        else with = " ";
      }
      first = false;
      return with;
    });
  }
  // Order matters: spaces are folded first, then those before punctuation go, and only then can
  // commas left at the start or side by side be dropped.
  static const Regex spaces(R"(\s{2,})"), beforePunct(R"(\s+([,.!?]))"), leading(R"(^[,\s]+)"), doubleComma(R"(,\s*,)");
  text = replaceAll(text, spaces, " ");
  text = replaceAll(text, beforePunct, "$1");
  text = replaceAll(text, leading, "");
  text = replaceAll(text, doubleComma, ",");
  return trimmed(upperFirst(text));
}

// For the part behind an interjection that was kept: any further one goes.
std::string tameSpanishAfter(std::string_view rest) { return removeInterjections(std::string(rest), 0); }

std::string tameSpanish(std::string_view reply, const npcs::NPC& npc) {
  // One interjection per reply, and none if any of the speaker's five newest lines had one.
  int allowance = 1;
  for (const auto* l : ownLines(npc, 5))
    if (findInterjection(l->Text, 0).first != std::string::npos) allowance = 0;
  std::string text(reply);
  if (allowance) {
    auto [at, length] = findInterjection(text, 0);
    if (at != std::string::npos) text = text.substr(0, at + length) + tameSpanishAfter(text.substr(at + length));
  } else {
    text = removeInterjections(text, 0);
  }
  // Cutting "oye" from "Come on, oye." leaves a comma, spaces and the full stop. Folding the
  // spaces and closing the gap gives "Come on,.", and the last pattern keeps only the later sign:
  // "Come on."
  static const Regex spaces(R"(\s{2,})"), beforePunct(R"(\s+([,.!?]))"), leading(R"(^[,.\s]+)"),
      commaPunct(R"(,\s*([,.!?]))");
  text = replaceAll(text, spaces, " ");
  text = replaceAll(text, beforePunct, "$1");
  text = replaceAll(text, leading, "");
  text = replaceAll(text, commaPunct, "$1");
  return upperFirst(trimmed(text));
}

// Drops an opening of one or two words set off by punctuation or a dash if one of the four newest
// own lines began with the same words. After an earlier "Look. Not today", "Look, we need to go
// now" becomes "We need to go now". An asterisk passage in front is kept.
std::string varyOpener(std::string_view reply, const npcs::NPC& npc) {
  static const Regex opener(R"((?i)\s*((?:\*[^*]*\*\s*)?)([a-z']+(?:\s+[a-z']+)?)\s*([,!.?]|\s\x{2014}|\s-)\s*)");
  std::string text(reply);
  auto m = opener.prefixMatch(text);
  if (!m) return text;
  // With fewer than 8 bytes behind the opening, too little would be left to say, so the reply
  // stays whole.
  if (text.size() - m->length() < 8) return text;
  std::string word = lowerAscii(m->view(2));
  for (const auto* l : ownLines(npc, 4)) {
    auto o = opener.prefixMatch(l->Text);
    if (!o || lowerAscii(o->view(2)) != word) continue;
    std::string rest = trimmed(std::string_view(text).substr(m->length()));
    if (rest.empty()) return text;
    return m->str(1) + upperFirst(rest);
  }
  return text;
}

// At most n spoken texts from the last two hours, newest first and shortened for use in a prompt.
std::vector<std::string> recentOwnLines(int n, const npcs::NPC& npc) {
  std::vector<std::string> out;
  SystemTime since = clock().now() - 7200s;
  for (const auto* l : ownLines(npc, npc.History.size())) {
    if (static_cast<int>(out.size()) >= n) break;
    if (l->Time.at() < since) continue;
    out.push_back(truncate(spokenText(l->Text), 110));
  }
  return out;
}

std::vector<std::string> varietyNote(const npcs::NPC& npc) {
  auto lines = recentOwnLines(5, npc);
  // A single line shows no habit yet, so no note is made below two.
  if (lines.size() < 2) return {};
  std::string note =
      "Things you said lately (say something NEW: don't reuse their openings, phrases, jokes, questions or topics; "
      "vary how you start): ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) note += " / ";
    note += "\"" + lines[i] + "\"";
  }
  return {note};
}

// Looks for a word the speaker can't leave alone, in up to 12 own lines of the last day and the
// first 8 phone texts. Two texts or fewer give no note.
std::vector<std::string> repeatedTopicNote(const npcs::NPC& npc, const std::vector<std::string>& phoneTexts) {
  std::vector<std::string> texts;
  SystemTime since = clock().now() - 86400s;
  for (const auto* l : ownLines(npc, npc.History.size())) {
    if (texts.size() >= 12) break;
    if (l->Time.at() >= since) texts.push_back(spokenText(l->Text));
  }
  for (std::size_t i = 0; i < phoneTexts.size() && i < 8; ++i) texts.push_back(phoneTexts[i]);
  if (texts.size() <= 2) return {};
  std::map<std::string, int> totals;
  for (const auto& t : texts) {
    // Counts a word once per text, so totals holds the number of texts with it, not how often it
    // was said.
    std::set<std::string> seen;
    std::string lower = lowerAscii(t), word;
    // The added space ends the last word, which would otherwise never be counted.
    lower += ' ';
    for (char c : lower) {
      if ((c >= 'a' && c <= 'z') || c == '\'') {
        word += c;
        continue;
      }
      // Apostrophes at the ends are quotation marks and go; those inside, as in "don't", stay so
      // that the stop words match.
      std::size_t b = word.find_first_not_of('\''), e = word.find_last_not_of('\'');
      std::string w = b == std::string::npos ? std::string() : word.substr(b, e - b + 1);
      word.clear();
      if (w.size() > 4 && !kTopicStopWords.count(w) && seen.insert(w).second) ++totals[w];
    }
  }
  std::vector<std::string> topics;
  // A topic must appear in at least three texts and in at least a third of them: 3 of 9 is enough,
  // 12 texts need 4, and the full 20 need 7.
  for (const auto& [w, total] : totals)
    if (total > 2 && static_cast<std::size_t>(total) * 3 >= texts.size()) topics.push_back(w);
  if (topics.empty()) return {};
  // The map is sorted by word, so the four that stay are the first by alphabet, not the most
  // frequent.
  if (topics.size() > 4) topics.resize(4);
  std::string joined;
  for (const auto& t : topics) joined += (joined.empty() ? "" : ", ") + t;
  return {"You keep bringing up the same thing (" + joined +
          "): don't mention it at all this time, and don't use it as a reason to leave. Talk about something else."};
}

}  // namespace corvane::dialogue
