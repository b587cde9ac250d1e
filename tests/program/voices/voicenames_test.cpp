// Voice names: what a name tells, the names the program gives its own voices, and the first names the
// model learns once per run.
#include "program/voices/voicenames.h"

#include <fmt/format.h>

#include "program/npcs/npc.h"
#include "program/voices/voicedesign.h"
#include "tests/program/voices/voices_fixture.h"

namespace corvane::voices {
namespace {

using test::VoicesTest;

TEST_F(VoicesTest, WhatANameTells) {
  struct Case {
    const char* name;
    const char* sex;
    const char* accent;
    const char* locale;
    const char* why;
  } cases[] = {
      {"Valentina_es_419", "female", "Latin American Spanish (es_419)", "es_419", "a woman's name (Valentina)"},
      {"narrator_en_gb", "", "British (en_GB)", "en_gb", ""},
      {"narrator_xx_yy", "", "", "", ""},
      {"female_deep_marcus", "female", "", "", "the name says female, Marcus"},
      {"femaleuniquedelphine", "female", "", "", "the name says female"},
      {"csmarcusvoice", "male", "", "", "a man's name (Marcus)"},  // a name run together with other letters
      {"Olivia and Marcus", "", "", "", ""},                       // a woman's and a man's name: no sex
      {"Old Texan guy", "male", "Texan", "", "the name says male"},
      {"her_voice_newyork", "female", "New York", "", "the name says female"},
  };
  for (const auto& c : cases) {
    VoiceNameInfo info = voiceNameHints(c.name);
    EXPECT_EQ(info.Sex, c.sex) << c.name;
    EXPECT_EQ(info.Accent, c.accent) << c.name;
    EXPECT_EQ(info.Locale, c.locale) << c.name;
    EXPECT_EQ(info.Why, c.why) << c.name;
  }
  // Bold is no old; the other words are still found, in table order.
  EXPECT_EQ(voiceNameHints("bold_calm_deep").Words, (std::vector<std::string>{"calm", "deep"}));
  EXPECT_EQ(voiceNameHints("old_calm").Words, (std::vector<std::string>{"old", "calm"}));
}

TEST(VoiceNames, TheProgramsOwnNames) {
  EXPECT_EQ(corvaneVoiceName(false, {"deep", "raspy"}, "cv-0012", "plain words"),
            "Corvane_female_deep_raspy_cv0012_en_us");
  EXPECT_EQ(corvaneVoiceName(true, {"Deep!", "", "raspy", "warm", "calm"}, "Jo Ann", ""),
            "Corvane_male_deep_raspy_warm_joann_en_us");
  EXPECT_EQ(localeFor("talks Cuban slang"), "es_us");
  EXPECT_EQ(localeFor(""), "en_us");
  EXPECT_EQ(localeFor("a British lilt"), "en_gb");
  EXPECT_EQ(localeFor("Latin American Spanish, fast"), "es_419");
  // A name inside a longer word names nothing: every design prompt asks for an "unpolished" voice.
  EXPECT_EQ(localeFor("Natural, unpolished street voice"), "en_us");
  EXPECT_EQ(localeFor("a Polish grandmother"), "pl_pl");
  EXPECT_EQ(styleTags("bold and golden"), (std::vector<std::string>{"old"}));
}

TEST_F(VoicesTest, ACalmMansDesignedVoiceIsNamedForHisTags) {
  npcs::NPC npc = test::person("npc:calm", "Marco", true, 40, "calm and even");
  std::string prompt = voiceDesignPrompt("calm and even", npc);
  EXPECT_EQ(styleTags(prompt), (std::vector<std::string>{"old", "calm"}));
  EXPECT_EQ(corvaneVoiceName(true, styleTags(prompt), "cv-0007", prompt), "Corvane_male_old_calm_cv0007_en_us");
}

TEST_F(VoicesTest, ACloneIsNamedForItsSetAndItsPeople) {
  EXPECT_EQ(cloneVoiceName("npc:pc:NOBODYKNOWS1234"), "Corvane_voice_clone_odyknows1234_en_us");
  npcs::NPC a = test::person("npc:a", "A", false, 30, "");
  a.GameVoice = 0x1A2B3C4D;
  npcs::NPC b = test::person("npc:b", "B", true, 30, "");
  b.GameVoice = 0x1A2B3C4D;
  test::store(a);
  test::store(b);
  // As many men as women: a man's voice.
  EXPECT_EQ(cloneVoiceName("game:1A2B3C4D"), "Corvane_male_clone_1a2b3c4d_en_us");
  EXPECT_EQ(cloneVoiceName("npc:npc:a"), "Corvane_female_clone_npca_en_us");
}

TEST_F(VoicesTest, TheModelIsAskedOncePerNameInBatchesOfForty) {
  server.addRule({{"api", "chat"},
                  {"match", "names of text-to-speech voices"},
                  {"reply", R"(<think>hm</think>[{"n": 1, "names": [{"name": "Zorbina", "sex": "F"}]},
                              {"n": 2, "names": [{"name": "Quob", "sex": "male"}, {"name": "Lia", "sex": "woman"}]},
                              {"n": 99, "names": [{"name": "Out", "sex": "m"}]}])"}});
  std::vector<std::string> names = {"zorbina_soft", "quoblia", "Zorbina_Soft "};
  for (int i = 0; i < 42; ++i) names.push_back(fmt::format("voice-{}", i));
  learnNameSexes(names);
  auto chats = requestsOf("chat");
  ASSERT_EQ(chats.size(), 2u);  // 44 different names: 40, then 4
  EXPECT_NE(chats[0].body.find("1. zorbina_soft\\n2. quoblia\\n3. voice-0"), std::string::npos) << chats[0].body;
  EXPECT_EQ(llmSexOf("ZORBINA_soft"), (std::pair<std::string, std::string>{"female", "Zorbina"}));
  EXPECT_EQ(llmSexOf("quoblia"), (std::pair<std::string, std::string>{"", "Quob, Lia"}));  // both sexes: none
  EXPECT_EQ(voiceNameHints("zorbina_soft").Why, "a woman's name (Zorbina)");

  learnNameSexes({"zorbina_soft", "quoblia"});
  EXPECT_EQ(requestsOf("chat").size(), 2u);  // learned names are not asked again
  // Names the reply left out are asked again.
  learnNameSexes({"voice-5"});
  EXPECT_EQ(requestsOf("chat").size(), 3u);
}

}  // namespace
}  // namespace corvane::voices
