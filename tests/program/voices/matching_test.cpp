// The fit of a library voice to a person: accents, style words, ages and the score.
#include "program/voices/matching.h"

#include "program/voices/library.h"
#include "tests/program/voices/voices_fixture.h"

namespace corvane::voices {
namespace {

using test::VoicesTest;

// Position in the text decides: "Spanglish" stands before "Cuban", so the answer is latino, not
// cuban. Case is ignored, and text without a known word gives an empty accent.
TEST(Accents, TheWordFoundFirstInTheTextWinsAndFolds) {
  struct Case {
    const char* text;
    const char* accent;
  } cases[] = {
      {"Grew up in the Bronx, moved to Brooklyn later", "new york"},
      {"a slow Texan drawl", "southern"},
      {"Spanglish mostly, with Cuban slang", "latino"},
      {"born in Indiana", "indian"},  // a word inside a longer word counts
      {"Cockney rhyming slang", "british"},
      {"HAITIAN Creole words", "haitian"},
      {"just a regular guy", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(accentOf(c.text), c.accent) << c.text;
}

// Plain American labels become empty, meaning no accent, but "African American" is kept. A label
// that folds to nothing known, such as "Welsh", stays as its lower-case self.
TEST(Accents, LabelsNormaliseBeforeTheyAreCompared) {
  struct Case {
    const char* label;
    const char* norm;
  } cases[] = {{"General American", ""},
               {"en-US", ""},
               {"  ", ""},
               {"midwest", "midwest"},
               {"African American", "african american"},
               {"Welsh", "welsh"},
               {"Miami Cuban", "cuban"}};
  for (const auto& c : cases) EXPECT_EQ(normAccent(c.label), c.norm) << c.label;

  // The result is a penalty, so 0 is the best fit. Related accents cost 0.1, an accent on one side
  // only costs 0.2, and unrelated ones cost the full third argument. Both sides are folded first,
  // which makes "Texan" and "country" equal.
  EXPECT_DOUBLE_EQ(accentFit("cuban", "mexican", 0.45), 0.1);
  EXPECT_DOUBLE_EQ(accentFit("", "", 0.45), 0);
  EXPECT_DOUBLE_EQ(accentFit("southern", "", 0.45), 0.2);
  EXPECT_DOUBLE_EQ(accentFit("southern", "british", 0.45), 0.45);
  EXPECT_DOUBLE_EQ(accentFit("Texan", "country", 0.45), 0);
}

TEST(StyleWords, StopWordsGoAndOneSuffixIsCut) {
  EXPECT_EQ(styleWords("talks slowly, uses big words, always calm"), (std::vector<std::string>{"big", "calm", "slow"}));
  // "Talking" survives as "talk" although "talks" is dropped above, so stop words are matched
  // before the suffix is cut. "goes" and "eased" stay whole; cutting them would leave three
  // letters or fewer.
  EXPECT_EQ(styleWords("Talking, calms, goes, eased"), (std::vector<std::string>{"calm", "eased", "goes", "talk"}));
  EXPECT_EQ(styleWords("rasp-y GRAVELLY gravelly 42 ok"), (std::vector<std::string>{"gravel", "rasp"}));
  EXPECT_TRUE(styleWords("").empty());
}

DesignedVoice libraryVoice(bool male, std::int64_t age, std::string accent, std::vector<std::string> words,
                           std::string kind = "") {
  DesignedVoice v;
  v.Provider = "inworld";
  v.VoiceID = "v";
  v.Male = male;
  v.Age = age;
  v.Accent = std::move(accent);
  v.Words = std::move(words);
  v.Kind = std::move(kind);
  return v;
}

TEST(VoiceScore, TheTableOfFits) {
  std::vector<std::string> person = {"calm", "slow"};
  struct Case {
    const char* name;
    DesignedVoice voice;
    std::int64_t age;
    double score;
  } cases[] = {
      {"imported, nothing shared, 5 years apart, same accent", libraryVoice(true, 35, "cuban", {"loud"}, "imported"),
       40, 0.8},
      {"designed under the same conditions", libraryVoice(true, 35, "cuban", {"loud"}), 40, 0.55},
      {"a perfect designed match", libraryVoice(true, 42, "cuban", {"calm", "slow"}), 40, 1.0},
      {"nothing fits: clamped at 0", libraryVoice(true, 70, "british", {"loud"}), 40, 0.0},
      {"the other sex", libraryVoice(false, 40, "cuban", {"calm", "slow"}), 40, 0.0},
      {"12 years apart, half shared", libraryVoice(true, 52, "cuban", {"calm", "loud"}), 40,
       0.35 + 0.45 * (2.2 / 3) + 0.1},
      {"imported, 7 years apart, no accent", libraryVoice(true, 47, "", {"calm", "slow"}, "imported"), 40,
       0.6 + 0.2 + 0.12 - 0.2},
  };
  for (const auto& c : cases) EXPECT_NEAR(voiceScore(true, c.age, "cuban", person, c.voice), c.score, 1e-9) << c.name;
}

// Each step adds a stronger source while the weaker ones stay in place, so the results show the
// order of precedence and not just the fallback to 40.
TEST_F(VoicesTest, AgeComesFromTheRecordTheQuickBioOrTheModel) {
  npcs::NPC npc;
  npc.Key = "npc:age";
  EXPECT_EQ(ageOf(npc), 40);  // no age, no quick bio, a model name without an age
  npcs::QuickBio quick;
  quick.Age = 33;
  npc.Quick = quick;
  EXPECT_EQ(ageOf(npc), 33);
  npc.Age = 51;
  EXPECT_EQ(ageOf(npc), 51);
}

}  // namespace
}  // namespace corvane::voices
