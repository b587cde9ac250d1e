/*
 * Checks how a person's shown name is built, updated and found. A record holds first, middle and
 * last parts beside the display text in Name, and applyName chooses that text: protagonists keep
 * theirs, a game name usually wins, strangers show the first name, and people who are better known
 * show the full one. noteSpoke and setNameParts work by key on the shared store, so those tests
 * add records under storeMutex and read snapshots back. The other tests cover where names come
 * from: the biography, the background mix of a district or group, and story model names.
 */
#include "program/npcs/names.h"

#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/npcs/names_data.h"
#include "program/npcs/senses_port.h"
#include "tests/program/npcs/npc_fixture.h"

namespace corvane::npcs {
namespace {

// Only the parts are filled in. Name stays empty, so a test that needs a display text has to set
// it.
NPC named(std::string first, std::string middle, std::string last) {
  NPC n;
  n.First = std::move(first);
  n.Middle = std::move(middle);
  n.Last = std::move(last);
  return n;
}

// Blanks are dropped inside a part as well as around it: the two spaces in "Maria  Jose" become
// one.
TEST(FullName, JoinsPartsDroppingEmptyOnesAndExtraSpace) {
  EXPECT_EQ(fullName(named("Luis", "", "Reyes")), "Luis Reyes");
  EXPECT_EQ(fullName(named(" Luis ", "Maria  Jose", "Reyes")), "Luis Maria Jose Reyes");
  EXPECT_EQ(fullName(named("", "", "Reyes")), "Reyes");
}

// This reads back the hex text kept in PCHash. With nine digits the first one is shifted out, so
// 1D058819F gives D058819F. Empty text gives 0, the same value that stands for no story character
// when a person is created.
TEST(ParsePC, ReadsHexDigitsOnly) {
  EXPECT_EQ(parsePC("072B3FF4"), 0x072B3FF4u);
  EXPECT_EQ(parsePC("0x072b3ff4"), 0x072B3FF4u);  // the x is skipped, lower case read
  EXPECT_EQ(parsePC("1D058819F"), 0xD058819Fu);   // low 32 bits kept
  EXPECT_EQ(parsePC(""), 0u);
}

// The full name needs one of three things: two spoken lines, a CVID or being persistent. One line
// isn't enough. A protagonist's name and a game name are settled ahead of these.
TEST(ApplyName, DisplayRuleTable) {
  struct Case {
    const char* what;
    NPC npc;
    const char* want;
  };
  // The record is taken by value, so each row changes its own copy and luis stays as it was for
  // the next row.
  auto with = [](NPC n, auto change) {
    change(n);
    return n;
  };
  NPC luis = named("Luis", "", "Reyes");
  luis.Name = "Luis";
  Case cases[] = {
      {"a stranger is shown by first name", luis, "Luis"},
      {"after the first line still first name", with(luis, [](NPC& n) { n.Spoken = 1; }), "Luis"},
      {"after the second line the full name", with(luis, [](NPC& n) { n.Spoken = 2; }), "Luis Reyes"},
      {"a CVID gives the full name", with(luis, [](NPC& n) { n.CVID = "cv-0001"; }), "Luis Reyes"},
      {"persistent with a last name", with(luis, [](NPC& n) { n.Persistent = true; }), "Luis Reyes"},
      {"a game name wins", with(luis, [](NPC& n) { n.GameName = "Gaffer"; }), "Gaffer"},
      {"kept first name follows the parts",
       with(luis,
            [](NPC& n) {
              n.GameName = "Gaffer";
              // KeepFirst makes applyName pass over the game name and build the text from the
              // parts, so this row shows Luis Reyes although GameName is Gaffer.
              n.KeepFirst = true;
              n.Spoken = 3;
            }),
       "Luis Reyes"},
      {"protagonist untouched",
       with(luis,
            [](NPC& n) {
              // The parts still say Luis Reyes, which shows that a record with a PCHash isn't
              // rebuilt from its parts.
              n.PCHash = "072B3FF4";
              n.Name = "Jason Duval";
              n.Spoken = 0;
            }),
       "Jason Duval"},
      {"no first name: split from the name",
       with(NPC{},
            [](NPC& n) {
              // With no first name the parts are split out of Name before the full name is joined;
              // otherwise the join would have nothing to work with.
              n.Name = "Ana Maria Cruz";
              n.Persistent = true;
            }),
       "Ana Maria Cruz"},
      {"nothing to split", with(NPC{}, [](NPC& n) { n.Name = "someone"; }), "someone"},
  };
  for (auto& c : cases) {
    applyName(c.npc);
    EXPECT_EQ(c.npc.Name, c.want) << c.what;
  }
}

// The first word becomes First, the last becomes Last, and everything between them is Middle.
// Spoken is recounted from the history as the lines under the person's own name, here 2 of 3.
TEST(SplitNameParts, WordsAndSpokenCount) {
  NPC n;
  n.Name = "Ana Maria Luisa Cruz";
  n.History = {
      {Time{}, "Ana Maria Luisa Cruz", "hi"}, {Time{}, "player", "hey"}, {Time{}, "Ana Maria Luisa Cruz", "bye"}};
  splitNameParts(n);
  EXPECT_EQ(n.First, "Ana");
  EXPECT_EQ(n.Middle, "Maria Luisa");
  EXPECT_EQ(n.Last, "Cruz");
  EXPECT_EQ(n.Spoken, 2);
  // A single word fills only First; the middle and last names already on the record are left as
  // they are.
  NPC one;
  one.Name = "Rico";
  one.Middle = "kept";
  one.Last = "Kept";
  splitNameParts(one);
  EXPECT_EQ(one.First, "Rico");
  EXPECT_EQ(one.Middle, "kept");
  EXPECT_EQ(one.Last, "Kept");
}

// Quotes and punctuation come off the ends first, then blanks. In " 'Luis' " the outer blanks
// shield the quotes from the first step, so they survive. Words that mean "no value" become empty,
// and a long part is cut to 40 characters.
TEST(CleanNamePart, Table) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"\"Reyes.\"", "Reyes"},
      {"'Luis',", "Luis"},
      {" 'Luis' ", "'Luis'"},  // quotes first, then blanks
      {"N/A", ""},
      {"none", ""},
      {"NULL", ""},
      {"-", ""},
      {"", ""},
      {std::string(60, 'a'), std::string(40, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanNamePart(c.in), c.want) << c.in;
}

class NamesStoreTest : public test::StoreTest {
 protected:
  // Adds the record under its key only, with no entry in the id map, so these tests look people up
  // by key.
  std::string add(NPC n) {
    std::lock_guard lock(storeMutex());
    auto p = std::make_shared<NPC>(std::move(n));
    // The key is read from the stored record because n has already been moved from.
    std::string key = p->Key;
    storeMaps().records[key] = p;
    return key;
  }
};

// The first noteSpoke brings Spoken to 1 and the name stays Luis. The second brings it to 2, where
// applyName's rule switches to the full name and the change is announced in the feed.
TEST_F(NamesStoreTest, StrangerShownByFullNameFromTheSecondLine) {
  NPC n = named("Luis", "", "Reyes");
  n.Key = test::entity(1);
  n.Name = "Luis";
  add(n);
  noteSpoke(n.Key);
  EXPECT_EQ(npcSnapshot(n.Key).Name, "Luis");
  noteSpoke(n.Key);
  EXPECT_EQ(npcSnapshot(n.Key).Name, "Luis Reyes");
  auto feed = feedSnapshot();
  // Calling back() on an empty feed would be undefined behaviour, so the test stops here if
  // nothing was announced.
  ASSERT_FALSE(feed.empty());
  EXPECT_EQ(feed.back().Kind, "name");
  EXPECT_EQ(feed.back().Who, "Luis Reyes");
  EXPECT_EQ(feed.back().Text, "Luis is Luis Reyes");
}

// The last name decides whether anything happens: without a usable one, even the first name is
// refused. Once the person has spoken, has a CVID or knows the player's name, their first name is
// fixed and only an empty last name is filled.
TEST_F(NamesStoreTest, SetNamePartsRules) {
  struct Case {
    const char* what;
    std::function<void(NPC&)> setup;
    const char* first;
    const char* last;
    const char* wantFirst;
    const char* wantLast;
  } cases[] = {
      {"empty last name changes nothing", [](NPC&) {}, "Marco", "", "Luis", ""},
      {"N/A as last name changes nothing", [](NPC&) {}, "Marco", "N/A", "Luis", ""},
      {"a fresh stranger takes both", [](NPC&) {}, "Marco", "Diaz", "Marco", "Diaz"},
      {"who spoke keeps the first name", [](NPC& n) { n.Spoken = 1; }, "Marco", "Diaz", "Luis", "Diaz"},
      {"a CVID keeps the first name", [](NPC& n) { n.CVID = "cv-0002"; }, "Marco", "Diaz", "Luis", "Diaz"},
      {"knowing the player's name keeps it", [](NPC& n) { n.KnowsName = true; }, "Marco", "Diaz", "Luis", "Diaz"},
      {"an existing last name is never replaced", [](NPC& n) { n.Last = "Reyes"; }, "Marco", "Diaz", "Marco", "Reyes"},
      {"a game name is left alone", [](NPC& n) { n.GameName = "Gaffer"; }, "Marco", "Diaz", "Luis", ""},
      {"a protagonist is left alone", [](NPC& n) { n.PCHash = "D058819F"; }, "Marco", "Diaz", "Luis", ""},
  };
  int i = 0;
  for (const auto& c : cases) {
    NPC n;
    // Each row gets its own key, starting at 100, so no record overwrites another. Key 99 is left
    // for the extra case after the loop.
    n.Key = test::entity(100 + i++);
    n.First = "Luis";
    n.Name = "Luis";
    c.setup(n);
    add(n);
    setNameParts(n.Key, c.first, "", c.last);
    NPC got = npcSnapshot(n.Key);
    EXPECT_EQ(got.First, c.wantFirst) << c.what;
    EXPECT_EQ(got.Last, c.wantLast) << c.what;
  }
  NPC empty;
  empty.Key = test::entity(99);
  // Five spoken lines would normally fix the first name, but here there is none to keep. The new
  // one is cut from 60 to 40 characters, the limit cleanNamePart applies.
  empty.Spoken = 5;
  add(empty);
  setNameParts(empty.Key, std::string(60, 'x'), "", "Diaz");
  EXPECT_EQ(npcSnapshot(empty.Key).First, std::string(40, 'x'));  // an empty first name is always filled
}

// The biography may repair the name only if its full name has several words and its first word
// agrees with the record's First, or First is still empty.
TEST(RepairFromBio, Table) {
  auto base = [] {
    NPC n;
    n.Persistent = true;
    n.Bio.emplace();
    n.Bio->FullName = "Rosa Maria Delgado";
    n.Bio->Occupation = "nurse; night shifts";
    return n;
  };
  {  // one-word full name: nothing
    NPC n = base();
    n.Bio->FullName = "Rosa";
    repairFromBio(n);
    EXPECT_EQ(n.First, "");
  }
  {  // a different first word: nothing
    NPC n = base();
    // Carmen and Rosa disagree, so the last name isn't taken from the biography either.
    n.First = "Carmen";
    repairFromBio(n);
    EXPECT_EQ(n.Last, "");
  }
  {  // no last name yet: taken from the bio
    NPC n = base();
    // The comparison ignores case, and the biography's spelling then replaces "rosa".
    n.First = "rosa";
    repairFromBio(n);
    EXPECT_EQ(n.First, "Rosa");
    EXPECT_EQ(n.Middle, "Maria");
    EXPECT_EQ(n.Last, "Delgado");
    EXPECT_EQ(n.Name, "Rosa Maria Delgado");
  }
  {  // an existing last name stays while the quick bio is not stale
    NPC n = base();
    n.Last = "Cruz";
    repairFromBio(n);
    EXPECT_EQ(n.Last, "Cruz");
  }
  {  // a stale quick bio: removed, job from the bio, name parts replaced even with a last name
    NPC n = base();
    n.Last = "Cruz";
    // The quick bio was made at 2000 seconds, after the full one at 1000, and that order makes it
    // stale. It is removed, the occupation is cut at the semicolon to "nurse", and Delgado
    // replaces Cruz.
    n.Bio->Generated = Time(SystemTime(std::chrono::seconds(1000)));
    n.Quick.emplace();
    n.Quick->Made = Time(SystemTime(std::chrono::seconds(2000)));
    repairFromBio(n);
    EXPECT_FALSE(n.Quick.has_value());
    EXPECT_EQ(n.Occupation, "nurse");
    EXPECT_EQ(n.Last, "Delgado");
  }
  {  // not persistent: nothing
    NPC n = base();
    n.Persistent = false;
    repairFromBio(n);
    EXPECT_EQ(n.First, "");
  }
}

TEST(BackgroundMix, DistrictAndGroupRules) {
  using Mix = std::array<double, 5>;
  // The five shares in each row add up to 1, for example 0.42 + 0.24 + 0.20 + 0.07 + 0.07. The
  // order matters, because a pick reads them as consecutive ranges.
  EXPECT_EQ(backgroundMix("", ""), (Mix{0.42, 0.24, 0.20, 0.07, 0.07}));
  EXPECT_EQ(backgroundMix("Little Cuba Vice City", ""), (Mix{0.80, 0.06, 0.08, 0.04, 0.02}));
  EXPECT_EQ(backgroundMix("La Perle", ""), (Mix{0.15, 0.03, 0.25, 0.55, 0.02}));
  EXPECT_EQ(backgroundMix("Southside", ""), (Mix{0.25, 0.05, 0.60, 0.08, 0.02}));
  EXPECT_EQ(backgroundMix("Grassrivers County", ""), (Mix{0.18, 0.65, 0.12, 0.02, 0.03}));
  EXPECT_EQ(backgroundMix("Bayside", ""), (Mix{0.32, 0.38, 0.12, 0.03, 0.15}));
  // A tourist group overrides any district.
  EXPECT_EQ(backgroundMix("Little Cuba", "tourist_young"), (Mix{0.20, 0.50, 0.13, 0.02, 0.15}));
  // The group overrides the district, and a share of 0 means that background is never picked.
  EXPECT_EQ(backgroundMix("Little Cuba", "REDNECKS"), (Mix{0.08, 0.85, 0.07, 0, 0}));
}

TEST(PickFirstName, UsesTheDistrictOfTheNearestPlace) {
  // r = 0.5: latino under "little cuba" (0.80), white under the default mix (0.42 + 0.24).
  std::uint32_t seed = 55000;  // r = 0.5, name number 3
  // With no port installed the default mix applies: 0.5 is past 0.42 but below 0.66, which falls
  // in the second share. Under Little Cuba the first share runs to 0.80, so the same seed lands
  // there instead.
  EXPECT_EQ(pickFirstName(seed, true, "", 0, 0), "Wade");
  // The places are the senses', above the store: a stand-in names one district near the origin.
  struct Places final : SensesPort {
    std::string districtNear(double x, double) override { return x < 100 ? "Little Cuba Vice City" : ""; }
  };
  portOf<SensesPort>().replace(std::make_shared<Places>());
  EXPECT_EQ(pickFirstName(seed, true, "", 10, 0), "Miguel");
  EXPECT_EQ(pickFirstName(seed, false, "", 10, 0), "Lucia");
  EXPECT_EQ(pickFirstName(seed, true, "", 5000, 0), "Wade");  // too far from any place: default mix
  // The port is shared by the whole process, so leaving it in place would change the names picked
  // by later tests.
  portOf<SensesPort>().replace(nullptr);
}

// The prefix marks a story model: u_, IG_, cs_ and csb_ are read, while a_ and s_ are refused. The
// trailing number is dropped and the remaining words must look like a name. Three words can pass,
// giving the first and the last; four cannot.
TEST(GameNameFor, StoryModelsTable) {
  struct Case {
    const char* model;
    bool found;
    const char* first;
    const char* last;
  } cases[] = {
      {"u_m_y_gaffer_01", true, "Gaffer", ""},
      {"IG_Tommy_Vance", true, "Tommy", "Vance"},
      {"cs_m_jimmy_the_boone", true, "Jimmy", "Boone"},  // a middle word is dropped
      {"a_m_y_gaffer_01", false, "", ""},                // not a story model
      {"s_m_y_cop_01", false, "", ""},
      {"u_m_m_guard_01", false, "", ""},  // generic words only
      {"csb_tourist", false, "", ""},
      {"u_m_y_abc2", false, "", ""},                // a digit inside a word
      {"u_m_y_al", false, "", ""},                  // too short
      {"u_m_y_one_two_three_four", false, "", ""},  // too many words
  };
  for (const auto& c : cases) {
    auto g = gameNameFor(c.model);
    EXPECT_EQ(g.Found, c.found) << c.model;
    EXPECT_EQ(g.First, c.first) << c.model;
    EXPECT_EQ(g.Last, c.last) << c.model;
  }
}

// GameNameChecked is set whatever the outcome, even for a protagonist whose name stays the same. A
// record that already has the flag is skipped, so the later one gets no game name although its
// model has one.
TEST(CheckGameName, OncePerRecordAndNeverForAProtagonist) {
  NPC n;
  n.ModelName = "u_m_y_gaffer_01";
  n.Name = "Luis";
  checkGameName(n);
  EXPECT_TRUE(n.GameNameChecked);
  EXPECT_EQ(n.GameName, "Gaffer");
  EXPECT_EQ(n.Name, "Gaffer");
  EXPECT_TRUE(n.KeepFirst);
  NPC jason;
  jason.PCHash = "072B3FF4";
  jason.Name = "Jason Duval";
  jason.ModelName = "player_jason_duval";
  checkGameName(jason);
  EXPECT_TRUE(jason.GameNameChecked);
  EXPECT_EQ(jason.Name, "Jason Duval");
  EXPECT_EQ(jason.GameName, "");
  NPC later;
  later.GameNameChecked = true;
  later.ModelName = "u_m_y_gaffer_01";
  checkGameName(later);
  EXPECT_EQ(later.GameName, "");
}

// The lookup is case-sensitive and the list is in lower case, so "Cop" isn't found. Callers have
// to lower a word before asking.
TEST(GenericWords, KnownWordsAreNeverNames) {
  for (const char* w : {"cop", "out", "stand", "zombie", "m"}) EXPECT_TRUE(isGenericWord(w)) << w;
  for (const char* w : {"gaffer", "tommy", "Cop"}) EXPECT_FALSE(isGenericWord(w)) << w;
}

}  // namespace
}  // namespace corvane::npcs
