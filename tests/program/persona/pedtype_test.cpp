/*
 * Checks how a game model's name becomes readable facts about a person: the name is split into
 * parts, the parts are joined into one line of text, and a model key seen in the game leads back
 * to the name. Key lookups and the store's ModelName and PedType depend on the table that
 * resolveModelKeys fills, so the store tests cover both orders: table first and person second, and
 * the reverse.
 */
#include "program/persona/pedtype.h"

#include <fstream>

#include "program/gamedata/runtimedata.h"
#include "tests/program/persona/persona_fixture.h"

namespace corvane::persona {
namespace {

using test::PersonaTest;

// The cases pin what is dropped as much as what is kept: x gives no age, "aa" and "mixed" reach no
// field, and upper case comes out lower. In ie_atss_m_00 the m is read as an age, not as male. The
// bare a_m gives an empty result, although the same letters in a_m_y_01 give a kind and a sex.
TEST(ModelNames, ParseIntoKindSexAgeThemeDetailsAndWealth) {
  struct Case {
    const char* name;
    ModelParts want;
  } cases[] = {
      {"a_f_x_aa_activewear_casual_mixed_low_00", {"ambient civilian", "female", "", "activewear", "casual", "low"}},
      {"a_m_y_01", {"ambient civilian", "male", "young", "", "", ""}},
      {"cs_anchor_bartender", {"story character", "", "", "bartender", "", ""}},
      {"ie_atss_m_00", {"", "", "middle-aged", "", "", ""}},
      {"G_M_Y_Street_Thug_Tattooed_High_01", {"gang member", "male", "young", "street", "thug tattooed", "high"}},
      {"s_f_o_nurse_mid", {"service worker / uniformed", "female", "older", "nurse", "", "mid"}},
      {"player_story000_00", {"protagonist", "", "", "", "", ""}},  // "00" is dropped as a two-letter region code
      {"a_m", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelParts got = parseModelName(c.name);
    EXPECT_EQ(got.Kind, c.want.Kind);
    EXPECT_EQ(got.Sex, c.want.Sex);
    EXPECT_EQ(got.Age, c.want.Age);
    EXPECT_EQ(got.Theme, c.want.Theme);
    EXPECT_EQ(got.Details, c.want.Details);
    EXPECT_EQ(got.Wealth, c.want.Wealth);
  }
}

// With a model name the male flag adds nothing: ie_atss_m_00 is passed true and no "male" appears.
// Without a name the sex comes from the flag, CIVMALE becomes "civilian", an unknown group is only
// lower-cased, and 5 and 7 add how the person was spawned while 11 adds nothing.
TEST_F(PersonaTest, TypeTextsJoinThePiecesWithMiddleDots) {
  loadModelNames(folder.path());
  resolveModelKeys(folder.path());
  struct Case {
    std::string name;
    bool male;
    std::string group;
    std::int64_t pop;
    std::string want;
  } cases[] = {
      {"a_f_x_aa_activewear_casual_mixed_low_00", false, "", 0,
       "ambient civilian \u00b7 female \u00b7 activewear (casual) \u00b7 wealth low"},
      {"ie_atss_m_00", true, "", 0, "middle-aged \u00b7 mission & other"},
      {"", true, "CIVMALE", 5, "civilian \u00b7 male \u00b7 spawned as ambient"},
      {"", false, "SOME_GROUP", 11, "some_group \u00b7 female"},
      {"", false, "", 7, "female \u00b7 spawned as mission"},
  };
  for (const auto& c : cases) EXPECT_EQ(pedTypeText(c.name, c.male, c.group, c.pop), c.want) << c.name << c.group;
}

TEST_F(PersonaTest, TheFileWinsCategoriesAndBadNamesAreSkipped) {
  // Two usable names remain from these lines: the upper-case one, found again in lower case, and
  // the one without a bar, whose category stays empty.
  std::ofstream(folder / "pedmodels.txt") << "# mine\n\nMy Own|CS_Anchor_Bartender\nMy Own|bad,name\nMy Own|bad name\n"
                                             "nocategory_model\n";
  loadModelNames(folder.path());
  resolveModelKeys(folder.path());
  EXPECT_EQ(modelCategory("cs_anchor_bartender"), "My Own");
  EXPECT_EQ(modelCategory("nocategory_model"), "");
  EXPECT_EQ(modelCategory("a_m_y_01"), "Ambient Male");
  for (const auto& m : modelNames()) {
    EXPECT_EQ(m.Name.find(','), std::string::npos);
    EXPECT_EQ(m.Name.find(' '), std::string::npos);
  }
  EXPECT_EQ(modelNames().front().Name, "cs_anchor_bartender");  // the file is read first
  EXPECT_EQ(modelCategory("player_story000_00"), "Player & Protagonists");
}

TEST_F(PersonaTest, KeysNameModelsAndZeroKeysNameNothing) {
  std::ofstream(folder / "model_keys.json") << R"({"00000000DEADBEEF":{"Name":"from_the_file","Category":"Old"}})";
  loadModelNames(folder.path());
  // The file holds 16 digits and the question has eight behind 0x, so the lookup must normalise
  // the key first.
  EXPECT_EQ(modelNameFor("0xdeadbeef"), "from_the_file");  // known before keying
  resolveModelKeys(folder.path());
  const std::string key = modelKeyOf("cs_bar_dancer");
  EXPECT_EQ(modelNameFor(key), "cs_bar_dancer");
  EXPECT_EQ(modelNameFor(std::string(16, '0')), "");
  EXPECT_EQ(modelNameFor(""), "");
  // The eight digits are upper-cased and padded in front to 16. A string of 20 digits doesn't fit
  // that form and comes back unchanged.
  EXPECT_EQ(normKey("0xdeadbeef"), "00000000DEADBEEF");
  EXPECT_EQ(normKey("12345678901234567890"), "12345678901234567890");
}

TEST_F(PersonaTest, AModelKeySeenFillsTheRecordsNameAndTypeThroughTheStore) {
  resolveModelKeys(folder.path());
  const std::string key = modelKeyOf("a_f_x_aa_activewear_casual_mixed_low_00");
  // The observation passes only the key, so name and type below must come from the lookup made by
  // the store hook.
  see(test::facts(test::entity(1), false, key));
  npcs::NPC npc = npcs::npcSnapshot(test::entity(1));
  EXPECT_EQ(npc.ModelName, "a_f_x_aa_activewear_casual_mixed_low_00");
  EXPECT_EQ(npc.PedType, "ambient civilian \u00b7 female \u00b7 activewear (casual) \u00b7 wealth low");
}

TEST_F(PersonaTest, KeyingFillsRecordsSeenBeforeTheTableWasReady) {
  const std::string key = modelKeyOf("cs_bar_dancer");
  see(test::facts(test::entity(2), false, key));
  EXPECT_EQ(npcs::npcSnapshot(test::entity(2)).ModelName, "");
  // No second sighting follows: resolving the keys must itself go back over the records already
  // stored.
  resolveModelKeys(folder.path());
  npcs::NPC npc = npcs::npcSnapshot(test::entity(2));
  EXPECT_EQ(npc.ModelName, "cs_bar_dancer");
  EXPECT_EQ(npc.PedType, "story character \u00b7 dancer");
}

TEST(ModelLists, TheLineFormReadsAsTheGameWritesIt) {
  auto entries = parseModelList("# c\n#c2\nGangs|g_m_y_a\n  Animals|a_c_cat_01  \nnobar\n\n");
  // Stops the test here on a wrong count, since the lines below index the list.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Category, "Gangs");
  EXPECT_EQ(entries[1].Name, "a_c_cat_01");
  EXPECT_EQ(entries[2].Category, "");
}

}  // namespace
}  // namespace corvane::persona
