/*
 * Checks the short status texts that mods attach to a person, from setting them to reading them
 * back as one line joined with "; ". Tags are kept per person and mod, so a mod replaces its own
 * tag and leaves those of others alone. Time comes from the shared test clock, which the lifetime
 * test moves by hand.
 */
#include "program/npcs/statustags.h"

#include <gtest/gtest.h>

#include "program/base/program.h"

#include "tests/program/npcs/npc_fixture.h"

namespace corvane::npcs {
namespace {

using namespace std::chrono_literals;

class StatusTagTest : public ::testing::Test {
 protected:
  void SetUp() override { setClock(&test::testClock()); }
};

TEST_F(StatusTagTest, LifetimesAndRemoval) {
  setStatusTag("p1", "modA", "carrying a package", 0ms);
  setStatusTag("p1", "modB", "on a call", 5000ms);
  EXPECT_EQ(statusTagOf("p1"), "carrying a package; on a call");
  // 4999 ms is still within the lifetime of 5000 ms; the 2 ms that follow pass it.
  test::testClock().advance(4999ms);
  EXPECT_EQ(statusTagOf("p1"), "carrying a package; on a call");
  test::testClock().advance(2ms);
  EXPECT_EQ(statusTagOf("p1"), "carrying a package");  // expired after five seconds; lifetime 0 never
  // An empty text removes the mod's tag.
  setStatusTag("p1", "modA", "", 0ms);
  EXPECT_EQ(statusTagOf("p1"), "");
}

TEST_F(StatusTagTest, OrderedByModNameAndReplaced) {
  setStatusTag("p2", "zeta", "last", 0ms);
  setStatusTag("p2", "alpha", "first", 0ms);
  setStatusTag("p2", "alpha", "first again", 0ms);
  EXPECT_EQ(statusTagOf("p2"), "first again; last");
  EXPECT_EQ(statusTagsOf("p2").size(), 2u);
}

TEST_F(StatusTagTest, TextIsCleanedAndCut) {
  // Line breaks become spaces and "|" becomes "/", so a tag stays on one line.
  setStatusTag("p3", "m", "line one\nline two\r| three", 0ms);
  EXPECT_EQ(statusTagOf("p3"), "line one line two / three");
  // The limit is 120 characters: 200 are cut to 117 plus three dots, while exactly 120 stay whole.
  setStatusTag("p3", "m", std::string(200, 'x'), 0ms);
  EXPECT_EQ(statusTagOf("p3"), std::string(117, 'x') + "...");
  setStatusTag("p3", "m", std::string(120, 'y'), 0ms);
  EXPECT_EQ(statusTagOf("p3"), std::string(120, 'y'));
  // Characters, not bytes: a multi-byte text is never cut inside a character.
  std::string accented;
  for (int i = 0; i < 130; ++i) accented += "\u00e9";
  setStatusTag("p3", "m", accented, 0ms);
  std::string want;
  for (int i = 0; i < 117; ++i) want += "\u00e9";
  EXPECT_EQ(statusTagOf("p3"), want + "...");
}

TEST_F(StatusTagTest, IdsAreCaseFoldedAndTrimmedOnlyWhenWriting) {
  // Writing trims the id and the mod name; reading only folds case, so " abc " finds nothing.
  setStatusTag("  ABC ", " mod ", "tagged", 0ms);
  EXPECT_EQ(statusTagOf("abc"), "tagged");
  EXPECT_EQ(statusTagOf("ABC"), "tagged");
  EXPECT_EQ(statusTagOf(" abc "), "");
  EXPECT_EQ(statusTagOf(""), "");
  EXPECT_EQ(statusTagsOf("abc").count("mod"), 1u);
}

// The tags belong to the program that set them: a program made after it, or around it, has none of them.
TEST_F(StatusTagTest, EachProgramKeepsItsOwnTags) {
  // The second run must start without the tags that the first one left under p5 in its own
  // program.
  for (int run = 0; run < 2; ++run) {
    Program program;
    EXPECT_EQ(statusTagOf("p4"), "") << "run " << run;
    EXPECT_TRUE(statusTagsOf("p4").empty()) << "run " << run;
    setStatusTag("p4", "modA", "carrying a package", 0ms);
    setStatusTag("p4", "modB", "on a call", 0ms);
    rekeyStatusTags("p4", "p5");
    EXPECT_EQ(statusTagOf("p5"), "carrying a package; on a call");
  }
  EXPECT_EQ(statusTagOf("p4"), "");
  EXPECT_EQ(statusTagOf("p5"), "");
}

}  // namespace
}  // namespace corvane::npcs
