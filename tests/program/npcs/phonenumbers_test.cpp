// Phone numbers and area codes through the real store.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "program/base/random.h"
#include "program/npcs/phonenumbers.h"
#include "tests/program/npcs/npc_fixture.h"

namespace corvane::npcs {
namespace {

// Draws area codes, makes phone numbers and looks people up by them, with the store's own
// functions working on stored records. A seeded random source replaces the usual one for the
// length of each test, which makes the draws repeatable. People are added by observing them and
// then changing their record, and later calls use the key that comes back.
class PhoneNumbers : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    setRandom(&random);
  }
  void TearDown() override {
    // The global source points at a member of this fixture, which is destroyed soon after
    // TearDown, so it has to be unset here or later draws would use a dead object.
    setRandom(nullptr);
    StoreTest::TearDown();
  }
  // A stored person seen at entity n.
  std::string add(int n, const std::function<void(NPC&)>& change = {}) {
    observePeople(std::vector<PedFacts>{test::person(test::entity(n))}, timeNow());
    if (change) withNPC(test::entity(n), change);
    return npcKeyFor(test::entity(n));
  }
  // The fixed seed gives every run the same draws, so a check that a code comes up within 200 of
  // them can't fail by chance on some runs.
  SeededRandom random{7};
};

TEST_F(PhoneNumbers, AreaCodesFitWhereThePersonLives) {
  struct Case {
    const char* name;
    std::function<void(NPC&)> change;
    std::set<std::string> allowed;
    std::string always;  // a code that must come up in 200 draws
  } cases[] = {
      {"Washington Beach",
       [](NPC& n) {
         n.Bio = Bio{};
         n.Bio->Address = Json{{"text", "12 Ocean Dr, Washington Beach"}};
       },
       {"786", "305", "645"},
       "786"},
      {"nothing known", {}, {"305", "786", "645"}, "305"},
      {"Belpoint",
       [](NPC& n) {
         // Here the home is known only from the quick bio's district, with no full address, and
         // that has to be enough to narrow the codes down to 239.
         n.Quick = QuickBio{};
         n.Quick->Home = Json{{"district", "Belpoint"}};
       },
       {"239"},
       "239"},
      {"the Keys",
       [](NPC& n) {
         n.Bio = Bio{};
         n.Bio->Address = Json{{"text", "Lot 4, Keys"}};
       },
       {"305", "786", "645"},
       "305"},
      {"a tourist",
       [](NPC& n) { n.Occupation = "tourist"; },
       {"212", "917", "312", "773", "404", "678", "617", "713", "214", "702",
        "213", "310", "415", "202", "215", "313", "504", "615", "704", "206"},
       ""},
  };
  for (const auto& c : cases) {
    NPC npc;
    if (c.change) c.change(npc);
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) seen.insert(areaCodeFor(npc));
    for (const auto& code : seen) EXPECT_TRUE(c.allowed.contains(code)) << c.name << ": " << code;
    if (!c.always.empty()) {
      EXPECT_TRUE(seen.contains(c.always)) << c.name;
    }
  }
  NPC abroad;
  // The model name is all that is set for this person, and it has to keep every local code out.
  // The other two checks hold the form: three characters, the first not 0 or 1.
  abroad.ModelName = "a_m_y_international_01";
  for (int i = 0; i < 300; ++i) {
    std::string code = areaCodeFor(abroad);
    for (std::string_view local : {"305", "786", "645", "239", "352", "850", "954", "561", "863", "904", "386"})
      ASSERT_NE(code, local);
    ASSERT_EQ(code.size(), 3u);
    ASSERT_GE(code[0], '2');
  }
}

TEST_F(PhoneNumbers, NumbersAreMadeOnceAndKept) {
  std::string a = add(1);
  // A phone text that is already there is returned as it is, even when it isn't a number at all;
  // only an empty one gets filled.
  std::string b = add(2, [](NPC& n) { n.Phone = "call me maybe"; });
  std::string number = phoneOf(a);
  EXPECT_TRUE(std::regex_match(number, std::regex(R"(\((305|786|645)\) [2-9]\d\d-\d{4})"))) << number;
  EXPECT_EQ(phoneOf(test::entity(1)), number) << "by entity id too, and unchanged";
  EXPECT_EQ(npcSnapshot(a).Phone, number);
  EXPECT_EQ(phoneOf(b), "call me maybe");
  EXPECT_EQ(phoneOf("nobody"), "");
  // Asking for the number of "nobody" must not create a record on the way.
  EXPECT_EQ(test::recordCount(), 2u);
}

TEST_F(PhoneNumbers, FindingAPersonByNumber) {
  std::string holder = add(1, [](NPC& n) { n.Phone = "(305) 555-0123"; });
  add(2, [](NPC& n) { n.Phone = "(786) 555-9999"; });
  // Punctuation and a leading 1 don't matter, and the last seven digits are enough on their own.
  // Six digits, as in "55-0123", are too few, and a typed area code has to match: 212 fails
  // although the rest fits.
  struct Case {
    const char* typed;
    bool found;
  } cases[] = {{"1 (305) 555-0123", true}, {"305-555-0123", true},    {"555-0123", true},
               {"55-0123", false},         {"(212) 555-0123", false}, {"", false}};
  for (const auto& c : cases) {
    auto found = npcByPhone(c.typed);
    EXPECT_EQ(found.has_value(), c.found) << c.typed;
    if (found && c.found) {
      EXPECT_EQ(found->Key, holder) << c.typed;
    }
  }
}

TEST_F(PhoneNumbers, LearningNumbersAndThePromptText) {
  std::string a = add(1), b = add(2), c = add(3);
  learnNumbers(a, a);
  EXPECT_TRUE(npcSnapshot(a).Numbers.empty());
  EXPECT_TRUE(npcSnapshot(a).Phone.empty()) << "nothing happens for one person";
  learnNumbers(a, b);
  // The same pair again, in the other order and by entity ids. Each list must still hold the other
  // person once, under their key.
  learnNumbers(test::entity(2), test::entity(1));
  EXPECT_EQ(npcSnapshot(a).Numbers, std::vector<std::string>{b});
  EXPECT_EQ(npcSnapshot(b).Numbers, std::vector<std::string>{a});
  // c has no number; a gone person is left out.
  withNPC(a, [&](NPC& n) {
    n.Numbers.push_back(c);
    n.Numbers.push_back("gone-key");
  });
  NPC bob = npcSnapshot(b);
  // The expected text is built from the records, so it holds for whatever names and numbers were
  // drawn. Of the three entries in a's list, only b's may appear.
  EXPECT_EQ(numbersText(a), "Your own number: " + npcSnapshot(a).Phone + "; " + bob.Name + ": " + bob.Phone);
  EXPECT_EQ(numbersText("nobody"), "");
}

}  // namespace
}  // namespace corvane::npcs
