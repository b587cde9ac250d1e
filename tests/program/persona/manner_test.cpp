/*
 * Checks the text that tells the model how a person talks and behaves. One function builds the
 * manner lines from job, money, age and group; the other builds a separate note from age, sex, job
 * and the sexual trait. The tests make a person with neutral traits, change the one or two things
 * a case is about, and look for whole phrases in the result. Some cases also pin where a line
 * stands, since the money line opens the text when it is present there.
 */
#include "program/persona/manner.h"

#include "program/persona/traits.h"
#include "tests/program/persona/persona_fixture.h"

namespace corvane::persona {
namespace {

npcs::NPC person(bool male, std::int64_t age, std::string occupation, std::map<std::string, std::int64_t> traits = {}) {
  npcs::NPC n;
  n.Key = "k";
  n.Male = male;
  n.Age = age;
  n.Occupation = std::move(occupation);
  // Every defined trait is set to 0 first, so a case depends only on the traits it names. The
  // named ones must come second or they would be wiped.
  for (const auto& d : traitDefs()) n.TraitVals[d.Key] = 0;
  for (const auto& [k, v] : traits) n.TraitVals[k] = v;
  return n;
}

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The key alone shuts the player out: the same nurse under another key gets a full text below.
TEST(Manner, ThePlayerHasNone) { EXPECT_EQ(mannerFor("player", person(true, 30, "nurse")), ""); }

TEST(Manner, AFemaleNurseGetsTheWomansWorkLineAndNoShowsLine) {
  std::string m = mannerFor("x", person(false, 30, "nurse"));
  EXPECT_TRUE(has(m, "\nVoice from the job: practical and direct, dark humor, plain words."));
  // The leading line break in the searched text proves that the phrase starts a line of its own.
  EXPECT_TRUE(has(m, "\nYou bring work up now and then, less than the men do (a twelve-hour shift, a rude patient, "
                     "short staffing, her feet), but it shows in how you act: checks on people without being asked, "
                     "unshockable, bossy when someone's hurt."));
  EXPECT_FALSE(has(m, "How the job shows"));
  EXPECT_TRUE(has(m, "\nMoney habits: getting by on decent pay and overtime; budget-minded."));
  EXPECT_LT(m.find("Voice from the job"), m.find("Money habits"));
  // The same nurse as a man gets the line that the woman must not have, so sex is the only
  // difference between the two.
  std::string man = mannerFor("x", person(true, 30, "nurse"));
  EXPECT_TRUE(has(man, "\nHow the job shows: checks on people"));
}

TEST(Manner, WealthWordsOfTheQuickBiography) {
  struct Case {
    // The same words can mean different bands: getting by makes a cashier working poor but a
    // surgeon middle class. The last case shows that capitals and a trailing space don't matter.
    std::string occupation, wealth, want;
  } cases[] = {{"cashier", "getting by", "working poor."},
               {"surgeon", "getting by", "middle class."},
               {"office worker", "broke", "working poor."},
               {"office worker", "Rich ", "well off."}};
  for (const auto& c : cases) {
    npcs::NPC n = person(true, 30, c.occupation);
    n.Quick = npcs::QuickBio{};
    n.Quick->Wealth = c.wealth;
    EXPECT_TRUE(mannerFor("x", n).starts_with("Money and class: " + c.want)) << c.occupation << c.wealth;
  }
}

// The band is the NPC store's, read from the record's occupation.
TEST(Manner, MoneyLineFollowsTheStoresWealthBand) {
  struct Case {
    // No quick biography is set here, so there are no wealth words and the occupation alone
    // decides the band.
    std::string occupation, want;
  } cases[] = {{"restaurant owner", "well off."},
               {"attorney", "middle class."},
               {"waiter", "middle class."},
               {"unhoused", "broke, on the street."},
               {"janitor", "working poor."}};
  for (const auto& c : cases)
    EXPECT_TRUE(mannerFor("x", person(true, 30, c.occupation)).starts_with("Money and class: " + c.want))
        << c.occupation;
}

TEST(Manner, AgeAndSocialMediaLines) {
  struct Case {
    std::int64_t age;
    std::string occupation, group;
    // The age limits sit at the edges: 25 is young and 26 is not. Age 0 is not treated as young,
    // although it is below 25. An influencer, a member of new_money and a homeless person lose the
    // social media line for different reasons.
    bool older, young, socialMedia;
  } cases[] = {{55, "cook", "", true, false, true},         {25, "cook", "", false, true, true},
               {26, "cook", "", false, false, true},        {0, "cook", "", false, false, true},
               {30, "influencer", "", false, false, false}, {30, "cook", "new_money", false, false, false},
               {30, "homeless", "", false, false, false}};
  for (const auto& c : cases) {
    npcs::NPC n = person(true, c.age, c.occupation);
    n.Group = c.group;
    std::string m = mannerFor("x", n);
    EXPECT_EQ(has(m, "Your age shows"), c.older) << c.age;
    EXPECT_EQ(has(m, "Young: your generation's slang."), c.young) << c.age;
    EXPECT_EQ(has(m, "Social media, followers"), c.socialMedia) << c.occupation << c.group;
    EXPECT_TRUE(has(m, "\nPet names (babe, hon, sweetie, bro) only if"));
  }
}

TEST(SexualNote, ByAgeSexRestraintAndNightlife) {
  struct Case {
    bool male;
    std::int64_t age;
    std::string occupation;
    std::map<std::string, std::int64_t> traits;
    bool police;
    std::string want;  // the start of the note, or "" for none
    // The cases walk through the choices in turn. A 16-year-old and a police officer get no note.
    // With the trait at -50 the male promoter gets none either, while the female dancer still
    // does. The two cooks at 40 and 41 share an opening but not an ending, so the limit lies
    // between those values.
    std::string end;
  } cases[] = {
      {false, 16, "cashier", {}, false, "", ""},
      {true, 40, "club promoter", {{"sexual", -50}}, false, "", ""},
      {false,
       30,
       "club dancer",
       {{"sexual", -50}},
       false,
       "Under it all you're a woman",
       "who you don't flirt much yourself."},
      {true, 60, "bartender", {}, false, "In your world hookups", "gossip freely."},
      {true, 40, "cook", {{"sexual", 40}}, false, "You've got stories", "good-looking woman."},
      {true, 40, "cook", {{"sexual", 41}}, false, "You've got stories", "normal things for you to bring up."},
      {false, 0, "cook", {}, false, "Sexual undertones", "you use it."},
      {true, 30, "cook", {}, true, "", ""},
  };
  for (const auto& c : cases) {
    npcs::NPC n = person(c.male, c.age, c.occupation, c.traits);
    n.Police = c.police;
    std::string note = sexualNote(n);
    // An empty want needs its own comparison, because every text starts with an empty string and
    // the check below would pass for any note.
    if (c.want.empty()) {
      EXPECT_EQ(note, "") << c.occupation << c.age;
      continue;
    }
    EXPECT_TRUE(note.starts_with(c.want)) << note;
    if (c.end != "who you don't flirt much yourself.") EXPECT_TRUE(note.ends_with(c.end)) << note;
    else EXPECT_TRUE(note.ends_with("even if you don't flirt much yourself.")) << note;
  }
}

}  // namespace
}  // namespace corvane::persona
