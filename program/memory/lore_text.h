#pragma once
// The text side of the world-knowledge pack: its markdown reader, the phrases that mark notes meant for
// the pack's authors rather than for people, and the small text functions the loader builds records
// with. Pure functions; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace corvane::memory {

// One markdown file as the pack reads it: a title, an introduction and sections in file order.
struct LoreSection {
  std::string Title;
  std::string Text;
  std::vector<std::string> Bullets;  // bullets and table rows, in order
};
struct LoreDoc {
  std::string Title;
  std::string Intro;
  std::vector<LoreSection> Sections;
};

LoreDoc parseLoreMD(std::string_view text);

// Whether a line or sentence is a note for authors (it holds one of the meta phrases, in any case).
bool loreMeta(std::string_view text);
// The sentences of a line without the meta ones, each ending in one ".", joined by single spaces.
std::string loreCleanSentences(std::string_view line);
// The words of a text worth matching: lower case, longer than 4 bytes, not a common word, in order.
std::vector<std::string> loreWords(std::string_view text);
// Lower case, every run of characters other than a-z and 0-9 as one "_", no "_" at either end.
std::string loreSlug(std::string_view text);
// The text without its parenthesised parts (and the white space before each), trimmed.
std::string loreStripParen(std::string_view text);
// The inside of the first parenthesised part, or "".
std::string loreParen(std::string_view text);
// The first parenthesised part in lower case when it reads as an acronym ("(VCPD)" -> "vcpd"), or "".
std::string loreAcronym(std::string_view text);
// The word after the first "Status:" of a raw file, in lower case; "simulation" when there is none.
std::string loreStatus(std::string_view raw);
// White space collapsed and trimmed; a text longer than limit bytes ends at its last "." or ";" past half
// the limit, else at the limit (never inside a character) followed by "...".
std::string trimLore(std::string_view text, std::size_t limit = 520);

// The common English words that word lists leave out.
bool isCommonWord(std::string_view lowerWord);

// Unicode lower case of a UTF-8 text.
std::string lowerText(std::string_view text);
// Trimmed of ASCII and Unicode white space.
std::string trimmedText(std::string_view text);

}  // namespace corvane::memory
