// Friends: the wish read from the host's words, the model picked from a fixture list of model names on
// the injected random source, the name taken from what the host said, and the bring-a-friend cooldown.
#include "program/companions/friends/friends.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "program/base/random.h"
#include "program/persona/pedtype.h"
#include "tests/program/companions/companions_fixture.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

TEST(FriendWishes, TheWordsOfTheWishShiftTheHostsDefaults) {
  const std::string host = "a_m_y_beach_01";  // young man, style beach, no wealth tag
  const std::string richHost = "a_f_m_business_02_high";
  struct Case {
    std::string model, wish;
    FriendWish want;
  };
  // The wanted values are sex, age, style and wealth, in that order. They start from the host's
  // model name: a_f_m_business_02_high gives f, m, business, high. Words of the wish then replace
  // single parts, so "gym" changes the style alone, while "sugar daddy" changes both age and
  // wealth. Without a host model, the parts the wish doesn't name stay empty.
  const Case cases[] = {
      {host, "my girlfriend", {"f", "y", "beach", ""}},
      {host, "an older guy I know", {"m", "m", "beach", ""}},
      {host, "my gym buddy", {"m", "y", "gym", ""}},
      {host, "", {"m", "y", "beach", ""}},
      {richHost, "", {"f", "m", "business", "high"}},
      {host, "a female friend", {"f", "y", "beach", ""}},
      {host, "beach party", {"m", "y", "party", ""}},
      {host, "sugar daddy", {"m", "m", "beach", "high"}},
      {richHost, "someone homeless", {"f", "m", "business", "low"}},
      {"", "my sister", {"f", "", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(friendWantFrom(c.model, c.wish), c.want) << c.model << " / " << c.wish;
}

TEST(FriendWishes, AFirstNameIsTakenFromWhatTheHostSaid) {
  // A name in capitals is recased (JEN to Jen), but mixed case is kept (McKenzie). A small first
  // letter is raised, and quotes and a closing full stop are dropped. Words for a relation, such
  // as friend, buddy or cousin, are not names, and without a name the result is empty.
  const std::pair<std::string, std::string> cases[] = {
      {"my friend Jen", "Jen"}, {"JEN", "Jen"},    {"McKenzie", "McKenzie"},          {"o'neil.", "O'neil"},
      {"buddy 42", ""},         {"my cousin", ""}, {"the girl named \"Tia\"", "Tia"}, {"", ""},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(friendFirstName(text), name) << text;
}

TEST(FriendWishes, WhatLooksLikeAName) {
  // One or two words pass, each starting with a capital and longer than one letter: "Jo K" fails
  // on its second word, "Ann Lee Ray" on the count.
  const std::pair<std::string, bool> cases[] = {{"Jen", true}, {"Jen Hart", true}, {"my cousin", false},
                                                {"J", false},  {"jen", false},     {"Ann Lee Ray", false},
                                                {"", false},   {"Jo K", false}};
  for (const auto& [text, yes] : cases) EXPECT_EQ(looksLikeName(text), yes) << text;
}

class FriendModels : public test::CompanionsTest {
 protected:
  void SetUp() override {
    // Written ahead of the base set-up, so the list is in the folder before the program is made.
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // The last two rows are there to be left out of the draw.
    std::ofstream(folder.path() / "pedmodels.txt") << "Ambient Male|a_m_o_golfer_01\n"
                                                      "Ambient Male|a_m_o_vagrant_01\n"
                                                      "Ambient Male|a_m_y_gym_01\n"
                                                      "Ambient Male|a_m_o_beach_01\n"
                                                      "Ambient Male|a_m_o_genstreet_01\n"
                                                      "Ambient Male|a_m_m_business_01\n"
                                                      "Ambient Female|a_f_y_beach_01\n"
                                                      "Ambient Female|a_f_o_homeless_02\n"
                                                      "Animals|a_c_shepherd\n"
                                                      "Story Characters|cs_bankman\n";
    CompanionsTest::SetUp();
    // The program gets a bare pointer to a member of this fixture, so TearDown has to take it back
    // before the fixture is destroyed.
    setRandom(&random);
  }
  void TearDown() override {
    setRandom(nullptr);
    CompanionsTest::TearDown();
  }
  // How often each model is picked over many draws.
  std::map<std::string, int> picks(const std::string& host, const std::string& wish) {
    std::map<std::string, int> out;
    // An empty pick is counted too, under the empty key. The fixed seed makes the 200 draws the
    // same on each run.
    for (int i = 0; i < 200; ++i) ++out[pickFriendModel(host, wish)];
    return out;
  }
  SeededRandom random{11};
};

TEST_F(FriendModels, OnlyAmbientHumansOfTheWishedSexAreDrawnFromTheFiveBest) {
  // The list has two ambient women, the beach and the homeless one, so a draw of five that filled
  // up with men would show here.
  for (const auto& [model, n] : picks("a_m_y_gym_01", "my girlfriend")) {
    EXPECT_TRUE(model.starts_with("a_f_")) << model;
    EXPECT_NE(model, "a_c_shepherd");
  }
  // A homeless wish keeps the vagrant's points; with five older or middle-aged men to draw from, an
  // older wish never gives the young.
  auto older = picks("a_m_m_tourist_01", "an older guy who is homeless");
  // Reading with [] adds a missing key with a count of 0, so the checks below use count(), which
  // leaves the map as it is.
  EXPECT_GT(older["a_m_o_vagrant_01"], 0);
  EXPECT_EQ(older.count("a_m_y_gym_01") + older.count("a_m_y_01") + older.count("a_m_y_02"), 0u);
  EXPECT_EQ(older.count(""), 0u);
}

TEST_F(FriendModels, TheCooldownLastsFiveMinutesFromASuccess) {
  const std::string host = "host-key";
  // The times are not held by this fixture, so an earlier test's entry could still count.
  clearFriendTimes();
  EXPECT_FALSE(bringFriendCooling(host));
  noteBringFriend(host);
  test::testClock().advance(4min);
  EXPECT_TRUE(bringFriendCooling(host));
  test::testClock().advance(2min);
  // Six minutes have passed in all. The two checks hold the limit between four and six minutes;
  // the exact second is not tested.
  EXPECT_FALSE(bringFriendCooling(host));
  EXPECT_FALSE(bringFriendCooling("another host"));
}

}  // namespace
}  // namespace corvane::companions
