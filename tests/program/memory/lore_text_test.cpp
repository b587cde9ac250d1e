// The pack's text functions and its markdown reader.
#include "program/memory/lore_text.h"

#include <gtest/gtest.h>

namespace corvane::memory {
namespace {

// The input and the expected result; tests print the input on failure to show which row broke.
struct Case {
  std::string in, out;
};

TEST(LoreText, Slugs) {
  // Each run of other characters becomes one underscore, and none stays at the ends. Letters
  // outside ASCII count as such characters: in "Café Oye" the é and the space form one run, giving
  // "caf_oye". A text without letters or digits gives an empty slug.
  for (const auto& [in, out] : std::vector<Case>{{"Vice City", "vice_city"},
                                                 {"  Cluckin' Bell!! ", "cluckin_bell"},
                                                 {"24/7", "24_7"},
                                                 {"Café Oye", "caf_oye"},
                                                 {"___", ""}})
    EXPECT_EQ(loreSlug(in), out) << in;
}

TEST(LoreText, ParenthesesAndAcronyms) {
  struct Row {
    std::string in, stripped, paren, acronym;
  };
  // With two pairs of parentheses the first one is returned and both are stripped, and "the long
  // one" is no acronym. An opening parenthesis that never closes leaves the text whole. Acronyms
  // come back in lower case; a hyphen and a digit are allowed, as in P-2, yet VCIA2026 gives none.
  for (const auto& r : std::vector<Row>{
           {"Vice City Police Department (VCPD)", "Vice City Police Department", "VCPD", "vcpd"},
           {"Old Pier (the long one) (OP)", "Old Pier", "the long one", ""},
           {"Ocean Beach", "Ocean Beach", "", ""},
           {"Vice City International Airport (VCIA2026)", "Vice City International Airport", "VCIA2026", ""},
           {"Port (P-2)", "Port", "P-2", "p-2"},
           {"Open (never closed", "Open (never closed", "", ""},
           {"(Alone) Harbor", "Harbor", "Alone", ""},
       }) {
    EXPECT_EQ(loreStripParen(r.in), r.stripped) << r.in;
    EXPECT_EQ(loreParen(r.in), r.paren) << r.in;
    EXPECT_EQ(loreAcronym(r.in), r.acronym) << r.in;
  }
}

TEST(LoreText, StatusIsTheFirstWordAfterStatus) {
  // The first status line wins, and the answer is in lower case.
  EXPECT_EQ(loreStatus("# X\n\nStatus: Official_Material\nStatus: unverified"), "official_material");
  EXPECT_EQ(loreStatus("status:established_hd_lore"), "established_hd_lore");
  // A status has to start with a letter, so "42" is passed over and the search goes on to the next
  // line. The full stop after the word is left out.
  EXPECT_EQ(loreStatus("Status: 42\nSTATUS:  Unverified."), "unverified");
  // Without a status line the pack's default applies.
  EXPECT_EQ(loreStatus("no line here"), "simulation");
}

TEST(LoreText, TrimmingKeepsWholeSentencesPastHalfTheLimit) {
  // The text is 601 bytes long, above the limit of 520. Its mark at byte 299 lies past half the
  // limit, 260, so the cut falls right after it and no dots are added.
  const std::string sentence = std::string(299, 'a') + ". ";  // a mark at byte 299
  std::string long1 = sentence + std::string(300, 'b');
  EXPECT_EQ(trimLore(long1), std::string(299, 'a') + ".");
  // The last mark within 520 bytes is at byte 100: the text is cut at 520 bytes.
  std::string early = std::string(100, 'c') + "." + std::string(499, 'd');
  ASSERT_EQ(early.size(), 600u);
  std::string cut = trimLore(early);
  // 520 bytes of text and three dots, because the mark at byte 100 lies before the halfway point
  // and is not used.
  EXPECT_EQ(cut.size(), 523u);
  EXPECT_TRUE(cut.ends_with("d..."));
  // White space runs collapse before the length counts.
  EXPECT_EQ(trimLore("  a   b \n c  "), "a b c");
  // Exactly 520 bytes is still within the limit.
  EXPECT_EQ(trimLore(std::string(520, 'e')), std::string(520, 'e'));
  // A cut never ends inside a character.
  std::string accents;
  while (accents.size() < 600) accents += "é";
  // Each é takes two bytes, so byte 520 falls between two characters and the full 520 bytes stay.
  std::string trimmed = trimLore(accents);
  EXPECT_EQ(trimmed, accents.substr(0, 520) + "...");
  // The extra x shifts each é to an odd offset. A cut at 520 would split the one at bytes 519 and
  // 520, so the cut moves back to 519.
  std::string odd = "x" + accents;
  EXPECT_EQ(trimLore(odd), odd.substr(0, 519) + "...");
}

TEST(LoreText, SentencesLoseTheAuthorsNotes) {
  // A mark splits sentences when a space follows, so the dot in $3.50 does not. Sentences are
  // joined again with full stops: the "!" before a space is replaced, while the final "?" stays
  // and gets a dot after it. Closing dots shrink to one.
  for (const auto& [in, out] : std::vector<Case>{
           {"The state is warm. Tourists come every winter! Nobody knows why?",
            "The state is warm. Tourists come every winter. Nobody knows why?."},
           {"Keep this. This file is for authors. And this...", "Keep this. And this."},
           {"Spanish everywhere. Do not translate.", "Spanish everywhere."},
           {"Prices: $3.50 a gallon.  Cheap.", "Prices: $3.50 a gallon. Cheap."},
           {"Status: draft", ""},
       })
    EXPECT_EQ(loreCleanSentences(in), out) << in;
  EXPECT_TRUE(loreMeta("See ../rules for more"));
  EXPECT_TRUE(loreMeta("Use `code`"));
  EXPECT_FALSE(loreMeta("GTAs are cars"));
}

TEST(LoreText, WordsAreLongUncommonAndInOrder) {
  // Punctuation around a word goes but the hyphen inside stays. "because" is longer than "people"
  // and still dropped, so length is not the sole test. Repeats are kept.
  EXPECT_EQ(loreWords("People (and) tourist-money: Because, really; SHRIMP shrimp"),
            (std::vector<std::string>{"people", "tourist-money", "shrimp", "shrimp"}));
  EXPECT_TRUE(loreWords("about there these").empty());
}

TEST(LoreText, MarkdownReader) {
  // The later of two top headings gives the title, and the lines before the first section, bullets
  // and table rows included, run together into the introduction.
  LoreDoc doc = parseLoreMD("# First\r\n# The Title \n"
                            "An intro line. Another one\n"
                            "Status: draft, so the whole line goes\n"
                            "- intro bullet\n"
                            "| A | B | C |\n"
                            "\n"
                            "## Section One\n"
                            "Some text.\n"
                            "More text!\n"
                            "- a bullet\n"
                            "- Do not show this\n"
                            "| Class | Income |\n"
                            "|---|---|\n"
                            "| Manufacturer | Reputation |\n"
                            "| Cell | Two | Three |\n"
                            "| Only |\n"
                            "### Sub\n"
                            "#### not a heading\n");
  EXPECT_EQ(doc.Title, "The Title");
  EXPECT_EQ(doc.Intro, "An intro line. Another one. intro bullet. A: B, C.");
  // Stops the test before the indexes below could reach past the end.
  ASSERT_EQ(doc.Sections.size(), 2u);
  EXPECT_EQ(doc.Sections[0].Title, "Section One");
  EXPECT_EQ(doc.Sections[0].Text, "Some text. More text!.");
  // Of the section's table rows the one with three cells remains, written as first cell, colon and
  // the rest. The bullet that speaks to authors is dropped.
  EXPECT_EQ(doc.Sections[0].Bullets, (std::vector<std::string>{"a bullet", "Cell: Two, Three"}));
  EXPECT_EQ(doc.Sections[1].Title, "Sub");
  // Four hashes do not open a section, so the line stays as text, hashes included.
  EXPECT_EQ(doc.Sections[1].Text, "#### not a heading.");
}

}  // namespace
}  // namespace corvane::memory
