/*
 * Checks the trait table, the values seeded from a person's identity, and the text and chances
 * made from them. A seed gives every trait a value, shifts for age, sex, group and police move it,
 * and stored or rated values take its place where they exist. Most tests therefore compare against
 * seededTraits or use a full map of stored values to shut the seed out. Apart from the last test,
 * they need no NPC store.
 */
#include "program/persona/traits.h"

#include "program/npcs/npclines.h"
#include "tests/program/persona/persona_fixture.h"

namespace corvane::persona {
namespace {

npcs::NPC person(std::string key, std::string name = "Ana", bool male = false, std::int64_t age = 0) {
  npcs::NPC n;
  n.Key = std::move(key);
  // A fixed UUID, so that people made here differ only in what a test passes or changes.
  n.UUID = "u-1";
  n.Name = std::move(name);
  n.Male = male;
  n.Age = age;
  return n;
}

// Every trait at 0 but the given ones: a full stored map, so the seed does not show through.
npcs::NPC withValues(std::map<std::string, std::int64_t> some) {
  npcs::NPC n = person("k");
  for (const auto& d : traitDefs()) n.TraitVals[d.Key] = 0;
  for (const auto& [k, v] : some) n.TraitVals[k] = v;
  return n;
}

TEST(TraitTable, FiftyFiveRowsWithKeysFromThePositiveEnd) {
  auto defs = traitDefs();
  ASSERT_EQ(defs.size(), 55u);
  // The rows are pinned by position because the order decides ties in traitsLens.
  EXPECT_EQ(defs[3].Key, "aggressive");
  EXPECT_EQ(defs[12].Key, "friendly");
  EXPECT_EQ(defs[21].Key, "social_media_obsessed");
  EXPECT_EQ(defs[32].Key, "hot_tempered");
  EXPECT_EQ(defs[54].Cat, "Work, ambition and finances");
  EXPECT_NE(traitKeysText().find("friendly: +Friendly / -Unfriendly\n"), std::string::npos);
}

TEST(SeededTraits, StableAcrossCallsAndChangedByTheName) {
  npcs::NPC a = person("key-1");
  TraitMap first = seededTraits(a);
  EXPECT_EQ(first, seededTraits(a));
  npcs::NPC renamed = a;
  renamed.Name = "Bea";
  EXPECT_NE(first, seededTraits(renamed));
  EXPECT_EQ(first.size(), 55u);
}

TEST(SeededTraits, TheSameIdentityGivesTheSameValuesInEveryRun) {
  // Worked out by hand from the seed's definition: stored values and saved files rely on it.
  npcs::NPC n = person("KEY-1", "Rosa", true);
  n.UUID = "0b5e7c1e";
  n.Occupation = "office worker";
  TraitMap t = seededTraits(n);
  EXPECT_EQ(t["reckless_driver"], -20);
  EXPECT_EQ(t["crime_loving"], 24);
  EXPECT_EQ(t["thrill_seeker"], -3);
}

TEST(SeededTraits, RawValuesStayInTheirRangeBeforeTheShifts) {
  // A man of unknown age, mid wealth, no group: only the shifts for everyone apply.
  for (int i = 0; i < 40; ++i) {
    npcs::NPC n = person("k" + std::to_string(i), "N", true);
    // Wealth can be read from the occupation; an ordinary one keeps such shifts out.
    n.Occupation = "office worker";
    TraitMap t = seededTraits(n);
    EXPECT_GE(t["optimistic"], -25);
    EXPECT_LE(t["optimistic"], 25);
    // The raw range of -25 to 25, moved up by the 15 that everyone gets.
    EXPECT_GE(t["friendly"], -10);
    EXPECT_LE(t["friendly"], 40);
  }
}

TEST(SeededTraits, ShiftsByAgeSexGroupAndPolice) {
  npcs::NPC base = person("k", "Ana", false, 0);
  base.Occupation = "office worker";
  // Age, group and police are not part of the seed, so both people have the same raw values and
  // the difference is the shift alone.
  auto delta = [&](npcs::NPC changed, const std::string& key) {
    return seededTraits(changed)[key] - seededTraits(base)[key];
  };
  struct Case {
    std::int64_t age;
    std::int64_t flirtatious;  // the shift against age 0
  } ages[] = {{0, 0}, {18, 0}, {34, 0}, {35, -12}, {17, -30}};
  // An unknown age, 0, is treated like 18 to 34 and not like a child: the cut of 30 applies at 17
  // but not at 0.
  for (const auto& c : ages) {
    npcs::NPC n = base;
    n.Age = c.age;
    EXPECT_EQ(delta(n, "flirtatious"), c.flirtatious) << c.age;
  }
  npcs::NPC at27 = base, at28 = base;
  at27.Age = 27;
  at28.Age = 34;
  EXPECT_EQ(seededTraits(at27)["reckless_driver"] - seededTraits(at28)["reckless_driver"], 15);
  npcs::NPC at55 = base, at54 = base;
  at55.Age = 55;
  at54.Age = 54;
  // From 55 on the map gains a 56th entry, methodical, which stays at 0. Code that uses the map
  // can't take its size to be the size of the table.
  EXPECT_EQ(seededTraits(at55).size(), 56u);
  EXPECT_EQ(seededTraits(at54).size(), 55u);
  EXPECT_EQ(seededTraits(at55).at("methodical"), 0);
  npcs::NPC gangCop = base;
  gangCop.Group = "GANG_X";
  gangCop.Police = true;
  npcs::NPC seedOnly = base;
  TraitMap raw = seededTraits(seedOnly);
  // The group's 55 is added and limited to 100 before the police's 60 is taken off, so the order
  // shows: 50 would become 105, then 100, then 40 and not 45.
  EXPECT_EQ(seededTraits(gangCop)["crime_loving"], std::clamp<std::int64_t>(raw["crime_loving"] + 55, -100, 100) - 60);
}

TEST(StoredTraits, PartialMapsAreFilledFromTheSeedAndFullOnesKept) {
  npcs::NPC n = person("k");
  // The first ten rows only; friendly is the thirteenth and has to come from the seed.
  for (int i = 0; i < 10; ++i) n.TraitVals[std::string(traitDefs()[i].Key)] = 99;
  TraitMap raw = traitsOfRaw(n);
  EXPECT_EQ(raw.size(), 55u);
  EXPECT_EQ(raw["reckless_driver"], 99);
  EXPECT_EQ(raw["friendly"], seededTraits(n)["friendly"]);
  npcs::NPC full = withValues({{"friendly", 7}});
  full.TraitVals["not_a_trait"] = 1;
  // One key added and one removed keeps the count at 55. The count alone decides whether a map is
  // full, so the missing humorous is not filled in.
  full.TraitVals.erase("humorous");
  EXPECT_EQ(traitsOfRaw(full), full.TraitVals);  // 55 entries: used as they are, humorous reads 0
}

TEST(TraitLens, StrongestFirstWithTableOrderForTies) {
  // aggressive and friendly tie at 72, and aggressive wins as the earlier row. humorous at 34 is
  // too weak to be named, even when there is room for twelve.
  npcs::NPC n = withValues({{"aggressive", -72}, {"friendly", 72}, {"talkative", 40}, {"humorous", 34}});
  struct Case {
    int count;
    std::string want;
  } cases[] = {{3, "very peaceful (-72), very friendly (+72), somewhat talkative (+40)"},
               {1, "very peaceful (-72)"},
               {12, "very peaceful (-72), very friendly (+72), somewhat talkative (+40)"}};
  for (const auto& c : cases) EXPECT_EQ(traitsLens(c.count, n), c.want);
  EXPECT_EQ(traitsLens(12, withValues({{"friendly", 80}, {"proper", -45}, {"sexual", 60}})),
            "extremely friendly (+80), very sexual (+60), quite crude (-45)");
  EXPECT_EQ(traitsLens(12, withValues({{"friendly", 34}})), "even-keeled: no extreme traits");
}

TEST(TalkTraits, ChanceIsScaledAndBoundedAndStyleFollowsTheValues) {
  // The two extreme cases meet the bounds of 0.95 and 0.05, so nobody always or never talks.
  // Between them the traits scale the base: talkative 50 makes 0.2 into 0.26.
  EXPECT_DOUBLE_EQ(talkChance(0.5, withValues({{"talkative", 100}, {"extroverted", 100}})), 0.95);
  EXPECT_DOUBLE_EQ(talkChance(0.1, withValues({{"talkative", -100}, {"extroverted", -100}})), 0.05);
  EXPECT_DOUBLE_EQ(talkChance(0.2, withValues({{"talkative", 50}})), 0.2 * 1.3);
  // Talkative decides first, with steps at 25 and 60 either way. Extroverted only matters when
  // talkative gives no style: 30 with -90 is still talkative, while 0 with -50 is introverted and
  // 0 with -49 yields no text.
  struct Case {
    std::int64_t t, e;
    std::string start;
  } cases[] = {{60, 0, "You're very talkative"}, {25, 0, "You're talkative:"},
               {59, 0, "You're talkative:"},     {-60, 0, "You're very reserved"},
               {-25, 0, "You're reserved:"},     {0, -50, "You're introverted"},
               {30, -90, "You're talkative:"},   {0, -49, ""}};
  for (const auto& c : cases) {
    std::string style = talkStyle(withValues({{"talkative", c.t}, {"extroverted", c.e}}));
    EXPECT_TRUE(c.start.empty() ? style.empty() : style.starts_with(c.start)) << c.t << " " << c.e << ": " << style;
  }
}

TEST(TraitRatings, ParseByKeyOrOppositeRoundedAndClamped) {
  // A key may be written as either end of the trait; the opposite end flips the sign, so -12.5 for
  // non-materialistic becomes 13 for materialistic. Unknown keys are skipped, but a value that is
  // no number rejects the whole reply, even beside a good one. -1e30 has to be limited before it
  // becomes an integer, since it fits in none.
  struct Case {
    std::string reply;
    std::optional<TraitMap> want;
  } cases[] = {
      {R"({"Friendly": 62.5, "Hot Tempered": -3, "colour": 5})", TraitMap{{"friendly", 63}, {"hot_tempered", -3}}},
      {R"({"unfriendly": 10})", TraitMap{{"friendly", -10}}},
      {R"({"Emotionally Distant": 40, "non-materialistic": -12.5})",
       TraitMap{{"affectionate", -40}, {"materialistic", 13}}},
      {R"({"friendly": 500, "talkative": -1e30})", TraitMap{{"friendly", 100}, {"talkative", -100}}},
      {R"({"friendly": "high", "talkative": 3})", std::nullopt},
      {R"([1,2])", std::nullopt},
      {R"({"colour": 1})", std::nullopt},
      {"", std::nullopt},
      {"{", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTraits(c.reply), c.want) << c.reply;
}

TEST(TraitRatings, FillCompletesFromTheSeed) {
  // At 60 the seed has the extra entry for older people, hence 56 below.
  npcs::NPC n = person("k", "Ana", false, 60);
  TraitMap filled = fillTraits(TraitMap{{"friendly", 90}}, n);
  EXPECT_EQ(filled["friendly"], 90);
  EXPECT_EQ(filled.size(), 56u);
  EXPECT_EQ(fillTraits(std::nullopt, n), seededTraits(n));
}

using test::PersonaTest;
TEST_F(PersonaTest, APersonSeenGetsSeededTraitsInTheParagraphOfTheStore) {
  see(test::facts(test::entity(5)));
  npcs::NPC n = npcs::npcSnapshot(test::entity(5));
  EXPECT_EQ(traitsOf(n), traitsOf(npcs::npcSnapshot(test::entity(5))));
  std::string lens = traitsLens(8, n);
  // The description of a person carries the eight strongest traits in the same words, so the store
  // and this module must agree on the values.
  EXPECT_NE(npcs::describePersona(n).find(lens), std::string::npos) << npcs::describePersona(n);
}

}  // namespace
}  // namespace corvane::persona
