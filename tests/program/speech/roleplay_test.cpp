// The roleplay text rules: the Part's cases, a cross-check with Python's re on many random texts, and the
// roleplay cap against a speaker's history.
#include "program/speech/roleplay.h"

#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace corvane::speech {
namespace {

// Text without a star comes back untouched, double and trailing blanks included. Once a star
// appears, blanks are tidied too: "**smiles**  hi" loses its doubled stars and one of its two
// blanks. No blank is added where none stood, so "* waves *hello" gives "*waves*hello".
TEST(NormalizeRP, TidiesStars) {
  const std::pair<const char*, const char*> cases[] = {
      {"no  stars  here ", "no  stars  here "},
      {"**smiles**  hi", "*smiles* hi"},
      {"* waves *hello", "*waves*hello"},
      {"Hi * there", "Hi there"},
      {"**", ""},
      {"* *", ""},
      {"*a* *b*", "*a b*"},  // two runs a blank apart make one
      {"  *  nods  *   fine ", "*nods* fine"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalizeRP(in), out) << in;
}

TEST(SpokenPart, KeepsWhatIsSaidAloud) {
  // A lone star opens no run, so "Two * stars" keeps both words. A run cut from the middle leaves
  // a single blank between its neighbours.
  const std::pair<const char*, const char*> cases[] = {
      {"*smiles* Sure.", "Sure."},
      {"*only acting*", ""},
      {"Two * stars", "Two stars"},
      {"*sighs* Fine.  *walks off*  Later.", "Fine. Later."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(spokenPart(in), out) << in;
  // A run longer than 240 characters is no roleplay: its words are spoken, its stars dropped.
  std::string longRun = "*" + std::string(241, 'a') + "* ok";
  EXPECT_EQ(spokenPart(longRun), std::string(241, 'a') + " ok");
}

TEST(RoleplayOnly, IsTrueForNothingButRoleplay) {
  // Dots, a dash and blanks outside the runs don't count as speech, but "**" encloses nothing and
  // so isn't roleplay.
  const std::pair<const char*, bool> cases[] = {
      {"*sighs* ...", true},
      {"*nods* - *shrugs*", true},
      {"*sighs* fine", false},
      {"no stars", false},
      {"**", false},
      {"*"
       "a"
       "*",
       true},
  };
  for (const auto& [in, only] : cases) EXPECT_EQ(roleplayOnly(in), only) << in;
  // The limit counts the characters between the stars: 240 still make a run, 241 don't.
  EXPECT_FALSE(roleplayOnly("*" + std::string(241, 'a') + "*"));
  EXPECT_TRUE(roleplayOnly("*" + std::string(240, 'a') + "*"));
}

// Builds a speaker named Maria whose history holds the lines in the order given, the latest last.
// Lines under another name stand for other people heard by her.
npcs::NPC speakerWith(std::vector<std::pair<std::string, std::string>> lines) {
  npcs::NPC npc;
  npc.Name = "Maria";
  for (auto& [who, text] : lines) npc.History.push_back({{}, who, text});
  return npc;
}

TEST(CapRoleplay, DropsRoleplayAfterTwoStarredLinesOfTheSpeaker) {
  // Jason's plain line between Maria's two starred ones doesn't break her streak.
  auto twice = speakerWith({{"Maria", "*laughs* ok"}, {"Jason", "hey"}, {"Maria", "*nods* sure"}});
  EXPECT_EQ(capRoleplay("*grins* fine", twice), "fine");
  EXPECT_EQ(capRoleplay("*grins*", twice), "*grins*") << "a line that is only roleplay is never stripped";
  EXPECT_EQ(capRoleplay("plain", twice), "plain");
  // Maria's latest line is plain, so the two starred ones before it no longer count.
  auto lastPlain = speakerWith({{"Maria", "*laughs* ok"}, {"Maria", "*nods* sure"}, {"Maria", "fine"}});
  EXPECT_EQ(capRoleplay("*grins* fine", lastPlain), "*grins* fine");
  // Only one of the three starred lines is Maria's, so the roleplay stays, though its double blank
  // is still tidied.
  auto others = speakerWith({{"Maria", "*laughs* ok"}, {"Jason", "*waves*"}, {"Bob", "*nods*"}});
  EXPECT_EQ(capRoleplay("*grins*  fine", others), "*grins* fine") << "other speakers' lines are skipped";
  EXPECT_EQ(capRoleplay("**grins** fine", speakerWith({})), "*grins* fine");
}

// Random texts over an alphabet rich in stars, blanks and the marks the rules care about.
std::vector<std::string> randomTexts(std::size_t count) {
  // Five of the 21 pieces carry stars. The no-break and ideographic spaces and the accented letter
  // are several bytes long in UTF-8, which catches rules that work byte by byte.
  const std::vector<std::string> pieces = {"*", "*", "*", " ", " ",      "\t",     "\n",     "a",  "b",  "hi", ".",
                                           ",", "!", "?", "-", "\u00a0", "\u00e9", "\u3000", "\v", "**", "* *"};
  // The fixed seed gives the same texts on every run, so a mismatch can be reproduced.
  std::mt19937 random(20261219);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    std::size_t n = random() % 14;
    for (std::size_t j = 0; j < n; ++j) text += pieces[random() % pieces.size()];
    // Every fiftieth text is replaced by a run of 230 to 249 letters, on both sides of the 240
    // limit, which the short random texts never reach.
    if (i % 50 == 0) text = "*" + std::string(230 + random() % 20, 'x') + "* said";
    texts.push_back(text);
  }
  return texts;
}

TEST(RoleplayRules, AgreeWithPythonsRe) {
  test::TempFolder folder("roleplay");
  auto texts = randomTexts(3000);
  test::writeFile(folder / "in.json", nlohmann::json(texts).dump());
  test::ChildProcess python("/usr/bin/python3",
                            {(corvane::test::testsRoot() / "program/speech/roleplay_reference.py").string(),
                             (folder / "in.json").string(), (folder / "out.json").string()});
  ASSERT_EQ(python.wait(std::chrono::seconds(60)), 0);
  auto answers = nlohmann::json::parse(test::readFile(folder / "out.json"));
  // The loop indexes the answers by text, so the counts must match first.
  ASSERT_EQ(answers.size(), texts.size());
  int wrong = 0;
  for (std::size_t i = 0; i < texts.size() && wrong < 10; ++i) {
    // Each answer is a triple: the normalized text, the spoken part and whether it is roleplay
    // only.
    const auto& a = answers[i];
    bool same = normalizeRP(texts[i]) == a[0].get<std::string>() && spokenPart(texts[i]) == a[1].get<std::string>() &&
                roleplayOnly(texts[i]) == a[2].get<bool>();
    if (!same) {
      ++wrong;
      ADD_FAILURE() << nlohmann::json(texts[i]).dump() << ": ours " << nlohmann::json(normalizeRP(texts[i])).dump()
                    << " / " << nlohmann::json(spokenPart(texts[i])).dump() << " / " << roleplayOnly(texts[i])
                    << ", Python's " << a.dump();
    }
  }
}

}  // namespace
}  // namespace corvane::speech
