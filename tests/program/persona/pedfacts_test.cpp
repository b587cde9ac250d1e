/*
 * Checks what the game's own data about a person, above all the model name and the group, fixes
 * about their age, archetype, traits and job. An age band or archetype is read first, and values
 * outside it are moved inside with a choice that stays the same for the same key. Jobs come in two
 * kinds: one fixed by the model, which overrides whatever was written, and one fitted once, after
 * which a flag keeps later changes. The last test sees a person through the store and finds these
 * rules already applied.
 */
#include "program/persona/pedfacts.h"

#include "program/gamedata/runtimedata.h"
#include "program/npcs/npcstore.h"
#include "program/persona/pedtype.h"
#include "tests/program/persona/persona_fixture.h"

namespace corvane::persona {
namespace {

using test::PersonaTest;

npcs::NPC person(std::string key, std::string model, std::int64_t age = 0, std::string group = "") {
  npcs::NPC n;
  n.Key = std::move(key);
  n.ModelName = std::move(model);
  n.Age = age;
  n.Group = std::move(group);
  return n;
}

TEST(AgeBands, ClampSnapsNearAgesAndSeedsFarOnes) {
  struct Case {
    std::int64_t age;
    // The band here is 18 to 29. An age up to two years outside snaps to the nearer edge, so 16
    // gives 18 and 31 gives 29. At 15, three years below, or at 0 or 40, the key picks an age
    // inside the band instead.
    std::int64_t low, high;  // the answer lies in low..high
  } cases[] = {{16, 18, 18}, {17, 18, 18}, {31, 29, 29}, {30, 29, 29},
               {20, 20, 20}, {40, 18, 29}, {0, 18, 29},  {15, 18, 29}};
  for (const auto& c : cases) {
    npcs::NPC n = person("k1", "a_m_y_beach_01", c.age);
    std::int64_t got = clampAge(c.age, n);
    EXPECT_GE(got, c.low) << c.age;
    EXPECT_LE(got, c.high) << c.age;
    EXPECT_EQ(got, clampAge(c.age, n)) << "stable for the same key";
  }
  EXPECT_EQ(clampAge(99, person("k", "")), 99);  // no band
  // The group is matched whatever its case, as the lower-case spelling here and the capitals on
  // the next line show.
  EXPECT_EQ(ageBand(person("k", "", 0, "old_money"))->Text, "40-80 (the game's OLD_MONEY group)");
  EXPECT_EQ(ageBand(person("k", "a_f_o_x", 0, "OLD_MONEY"))->Text, "older (55-82)");  // the model comes first
}

TEST(Archetypes, FromGroupModelTypeAndOccupation) {
  struct Case {
    npcs::NPC npc;
    // Each source is enough alone: a model name or a group can make a gang member, and an
    // occupation can make a vagrant, as the last check shows.
    std::string want;
  } cases[] = {
      {person("a", "g_m_y_x_01"), "gang"},        {person("b", "", 0, "rel_gang_x"), "gang"},
      {person("c", "", 0, "JUNKIES"), "tweaker"}, {person("d", "a_m_m_tramp_01"), "vagrant"},
      {person("e", "a_m_m_beach_01"), ""},
  };
  for (auto& c : cases) EXPECT_EQ(archetypeOf(c.npc), c.want) << c.npc.Key;
  npcs::NPC cop = person("f", "", 0, "CRIMINAL");
  cop.Police = true;
  EXPECT_EQ(archetypeOf(cop), "");  // gang bounds never apply to police
  npcs::NPC homeless = person("g", "");
  homeless.Occupation = "homeless";
  EXPECT_EQ(archetypeOf(homeless), "vagrant");
}

TEST(Archetypes, AlignmentBoundsValuesOnceAndOnlyOutsideTheBounds) {
  npcs::NPC gang = person("gang-1", "g_m_y_x_01");
  // For a gang member friendly 5 is too high and hot_tempered 10 too low, so both move into their
  // ranges. The new values are checked by range, not by number.
  TraitMap in = {{"friendly", 5}, {"trusting", -70}, {"hot_tempered", 10}, {"methodical", 0}};
  TraitMap out = *alignTraits(in, gang);
  EXPECT_GE(out["friendly"], -30);
  EXPECT_LE(out["friendly"], -10);
  EXPECT_EQ(out["trusting"], -70);  // already inside
  EXPECT_GE(out["hot_tempered"], 55);
  EXPECT_LE(out["hot_tempered"], 75);
  // The moved values lie within the bounds, so a second pass has nothing to move. Without this,
  // traits would drift each time they were aligned.
  EXPECT_EQ(*alignTraits(out, gang), out);  // twice is once
  npcs::NPC plain = person("p", "a_m_y_beach_01");
  EXPECT_EQ(*alignTraits(in, plain), in);
  // Missing traits stay missing; alignment doesn't invent a set.
  EXPECT_FALSE(alignTraits(std::nullopt, gang));
  npcs::NPC tweaker = person("t", "", 0, "TWEAKERS");
  EXPECT_LE((*alignTraits(in, tweaker))["methodical"], -30);
}

TEST(FixedJobs, TheModelsJobWinsEverywhereAndFittingNeverReplacesIt) {
  // The capitals and the trailing space in the model name must not stop the lookup.
  npcs::NPC n = person("k", "CS_Bar_Dancer ");
  n.Occupation = "surgeon";
  n.Bio = npcs::Bio{};
  n.Bio->Occupation = "surgeon";
  n.Quick = npcs::QuickBio{};
  // The return value says whether anything changed. One call corrects the record and both
  // biographies, so the second call returns false.
  EXPECT_TRUE(enforceModelJob(n));
  EXPECT_EQ(n.Occupation, "dancer at a bar");
  EXPECT_EQ(n.Bio->Occupation, "dancer at a bar");
  EXPECT_EQ(n.Quick->Occupation, "dancer at a bar");
  EXPECT_TRUE(n.OccFitted);
  EXPECT_FALSE(enforceModelJob(n));  // nothing left to change
  n.Bio.reset();
  n.Quick.reset();
  fitToModel(n);
  EXPECT_EQ(n.Occupation, "dancer at a bar");
  // Of these lines only a and c survive: the comment, the empty job and the line without a bar are
  // dropped. Keys become lower case. Spaces are trimmed at the ends of the line but not around the
  // bar, which is why the key is "c " and the value " three".
  auto jobs = parseModelJobs("# c\nA|one\na|two\nb|\nnobar\n c | three \n");
  EXPECT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs["a"], "two");  // a later line replaces an earlier one
  EXPECT_EQ(jobs["c "], " three");
}

TEST(FittedJobs, ByThemeAgeAndWealth) {
  struct Case {
    const char* model;
    std::string want;
  } cases[] = {{"a_m_o_snowbird_01", "retired, wintering in Vice City"},
               {"a_f_y_tourist_01", "tourist on vacation"},
               {"a_m_m_tweaker_01", "homeless"},
               {"a_m_o_retiree_01", "retired"}};
  for (const auto& c : cases) EXPECT_EQ(modelOccupation(person("k", c.model)), c.want) << c.model;
  // An older model with a high tag: retired when the seed divides by 3, else a high-wealth job.
  int retired = 0, other = 0;
  for (int i = 0; i < 30; ++i) {
    npcs::NPC n = person("key" + std::to_string(i), "a_m_o_beach_high_01");
    std::string job = modelOccupation(n);
    bool divides = npcs::seeded(n.Key, "occ") % 3 == 0;
    EXPECT_EQ(job == "retired", divides) << n.Key;
    (divides ? retired : other)++;
  }
  EXPECT_GT(retired, 0);
  EXPECT_GT(other, 0);
  npcs::NPC fitted = person("f", "a_m_m_beach_low_01");
  fitToModel(fitted);
  EXPECT_TRUE(fitted.OccFitted);
  std::string first = fitted.Occupation;
  // The flag set by the first fit is what protects this value; without it the second call would
  // put a fitted job back.
  fitted.Occupation = "changed by hand";
  fitToModel(fitted);
  EXPECT_EQ(fitted.Occupation, "changed by hand");  // fitted once per person
  EXPECT_FALSE(first.empty());
}

TEST(ModelTruth, LinesInOrderAndTheWorkplaceNote) {
  npcs::NPC n = person("k", "g_f_m_kingfishers_00", 0);
  n.GameName = "Rosa";
  n.PedType = "gang member";
  std::string truth = modelTruth(n);
  // Positions are compared because the order of the lines matters, not just their presence.
  auto at = [&](std::string_view s) { return truth.find(s); };
  ASSERT_NE(at("The game names them: Rosa."), std::string::npos);
  EXPECT_LT(at("The game names them"), at("They're in a gang"));
  EXPECT_LT(at("They're in a gang"), at("What the game made them"));
  EXPECT_LT(at("What the game made them"), at("Their job, fixed by the game's model: member of the Kingfishers gang."));
  EXPECT_NE(at("Age band from the model: middle-aged (30-54)."), std::string::npos);
  npcs::NPC member = person("m", "");
  // The workplace is recognised inside a longer occupation and in capitals, and the note spells it
  // in its usual form.
  member.Occupation = "greeter at CELLERICA Center";
  EXPECT_TRUE(workplaceNote(member).starts_with("Cellerica, as you know it"));
  EXPECT_EQ(workplaceNote(person("x", "a_m_y_01")), "");
}

TEST_F(PersonaTest, ObservingAPersonFitsAgeAndJobUnderTheStoreLock) {
  // The model keys are resolved before the person is seen, because the facts carry only a key and
  // the job and age below depend on the model it stands for.
  resolveModelKeys(folder.path());
  see(test::facts(test::entity(3), false, modelKeyOf("g_f_m_kingfishers_00")));
  npcs::NPC n = npcs::npcSnapshot(test::entity(3));
  EXPECT_EQ(n.Occupation, "member of the Kingfishers gang");
  // The same 30 to 54 band as in the test above. No fitting function is called here: seeing the
  // person is enough.
  EXPECT_GE(n.Age, 30);
  EXPECT_LE(n.Age, 54);
  EXPECT_TRUE(n.OccFitted);
}

}  // namespace
}  // namespace corvane::persona
