/*
 * Pins down how the player's name is hidden in conversation text and how a line is judged to give
 * that name away. The replacement tests fix the rules on single strings; the masking tests then
 * apply them to message lists, whose content is either one text or a list of parts. Masking works
 * on a copy, so the caller's messages keep the real name. Replacement heeds letter case, while
 * spotting an introduction or a mention does not.
 */
#include "program/npcs/namesknown.h"

#include <gtest/gtest.h>

namespace corvane::npcs {
namespace {

using ai::Msg;
using ai::Part;

// The full name gives way as one unit before the first name is tried alone, so "Jason Duval"
// yields one "the stranger". In "Jason duval" the full name fails on case, the first name still
// matches, and "duval" stays. An underscore or digit joined to the name makes it part of a longer
// word.
TEST(ReplaceName, Table) {
  struct Case {
    const char* text;
    const char* out;
  } cases[] = {
      {"Jason Duval walked in. Later Jason sat down.", "the stranger walked in. Later the stranger sat down."},
      // Changed from ignoring letter case: the name is masked as written.
      {"jason duval and JASON", "jason duval and JASON"},
      {"Jason duval", "the stranger duval"},
      {"Jasonville and McJason stay", "Jasonville and McJason stay"},
      {"Jason_2 is a handle", "Jason_2 is a handle"},
      {"(Jason)!", "(the stranger)!"},
      {"Jason Duvall", "the stranger Duvall"},  // the full name must end at a word boundary
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(replaceName(c.text, "Jason Duval", "Jason"), c.out) << c.text;
}

// A player named after a word: the word stays everywhere it is not the name.
TEST(ReplaceName, ANameThatIsAlsoAWord) {
  struct Case {
    const char* full;
    const char* text;
    const char* out;
  } cases[] = {
      {"Will", "Will said he will come.", "the stranger said he will come."},
      {"Grace Hart", "Say grace, Grace. Grace Hart smiled.", "Say grace, the stranger. the stranger smiled."},
      {"Jack", "Jack the car up, jack.", "the stranger the car up, jack."},
  };
  for (const auto& c : cases) {
    std::string first(c.full);
    // For a one-word name find returns npos, so substr keeps it whole and the full and first names
    // are equal.
    first = first.substr(0, first.find(' '));
    EXPECT_EQ(replaceName(c.text, c.full, first), c.out) << c.text;
  }
}

// Names are matched literally: as a pattern, the dot in "J.D." would also take "JxD". A name may
// also begin or end in punctuation, as "(Lu)" does, and still be found between spaces.
TEST(ReplaceName, NameIsNotAPattern) {
  EXPECT_EQ(replaceName("Hi J.D. and JxD", "J.D.", "J.D."), "Hi the stranger and JxD");
  EXPECT_EQ(replaceName("Ask (Lu) now", "(Lu)", "(Lu)"), "Ask the stranger now");
}

TEST(FirstNameOf, FallbackNameHasNone) {
  EXPECT_EQ(firstNameOf("Jason Duval"), "Jason");
  EXPECT_EQ(firstNameOf("  Lucia "), "Lucia");
  EXPECT_EQ(firstNameOf("the player"), "");
  EXPECT_EQ(firstNameOf("The Player"), "");
  EXPECT_EQ(firstNameOf(""), "");
}

TEST(MaskName, MasksTextsAndPartsAndRemindsOnce) {
  std::vector<Msg> messages = {
      Msg{"system", "You talk to Jason Duval.", false},
      Msg{"user", std::vector<Part>{Part{.Type = "text", .Text = "Jason says hi"}}, false},
      Msg{"user", "Hello, Jason.", false},
  };
  auto masked = maskName(messages, "Jason Duval", "Jason");
  EXPECT_EQ(*masked[0].Content.text(), "You talk to the stranger.");
  EXPECT_EQ(masked[1].Content.parts()->at(0).Text, "the stranger says hi");
  EXPECT_EQ(*masked[2].Content.text(), "Hello, the stranger.\n" + std::string(kNameReminder));
  EXPECT_EQ(*messages[0].Content.text(), "You talk to Jason Duval.");  // the caller's list is untouched

  // Masking the result a second time must leave it equal, or the reminder would pile up on the
  // last message.
  auto again = maskName(masked, "Jason Duval", "Jason");
  EXPECT_EQ(again[2].Content, masked[2].Content);
}

TEST(MaskName, PartsLastGetNoReminderAndFallbackMasksNothing) {
  std::vector<Msg> parts = {Msg{"user", std::vector<Part>{Part{.Type = "text", .Text = "Jason?"}}, false}};
  auto masked = maskName(parts, "Jason", "Jason");
  EXPECT_EQ(masked[0].Content.parts()->size(), 1u);
  EXPECT_EQ(masked[0].Content.parts()->at(0).Text, "the stranger?");

  std::vector<Msg> plain = {Msg{"user", "Tell the player the news.", false}};
  // With "the" as the first name, plain replacement would turn each "the" into "the stranger"; the
  // fallback name must leave the text alone and add no reminder.
  EXPECT_EQ(maskName(plain, "the player", "the")[0].Content, plain[0].Content);
  EXPECT_EQ(maskName(plain, "", "")[0].Content, plain[0].Content);
  EXPECT_TRUE(maskName({}, "Jason", "Jason").empty());
}

// A line counts when it holds an introducing phrase as well as the name, not necessarily side by
// side, or when it is just the name with at most one closing mark. Hence "Jason !" passes and
// "Jason.." does not.
TEST(Introduction, Table) {
  struct Case {
    const char* line;
    bool introduces;
  } cases[] = {
      {"Hey there, I'm Jason", true},
      {"hi, i am jason", true},
      {"My name's Jason, nice to meet you", true},
      {"Jason, can you help me with the car?", false},
      {"Jason.", true},
      {"Jason !", true},
      {"Jason..", false},
      {"It's cold today, Jason here wants coffee", true},  // a phrase anywhere counts
      {"this is great, says Jason of course", true},
      {"Call me when Jason arrives", true},
      {"We met Jason yesterday", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isIntroduction(c.line, "Jason"), c.introduces) << c.line;
}

TEST(MentionsWord, WholeWordsOnly) {
  EXPECT_TRUE(mentionsWord("hey JASON!", "Jason"));
  EXPECT_FALSE(mentionsWord("Jasonville", "Jason"));
  EXPECT_FALSE(mentionsWord("anything", ""));
}

}  // namespace
}  // namespace corvane::npcs
