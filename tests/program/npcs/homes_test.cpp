// Wealth bands, visitors, home options, dates of birth and the waypoint.
#include <gtest/gtest.h>

#include "program/npcs/homes.h"
#include "tests/program/npcs/people_fixture.h"

namespace corvane::npcs {
namespace {

// Everyone built here shares the key k1 unless a test passes another, so results that depend on
// the key repeat from run to run.
NPC someone(std::string model, std::string occupation, std::string key = "k1") {
  NPC npc;
  npc.Key = std::move(key);
  npc.ModelName = std::move(model);
  npc.Occupation = std::move(occupation);
  return npc;
}

// Coordinates default to the origin, the same point OptionsFromPlaces passes as its position, so
// distance doesn't separate those places unless a test sets x and y. Flags carries state words
// such as "demolished".
Place place(std::string name, std::string category, std::string district, std::string area = "", double x = 0,
            double y = 0, std::string flags = "") {
  Place p;
  p.Name = std::move(name);
  p.Category = std::move(category);
  p.District = std::move(district);
  p.Area = std::move(area);
  p.X = x, p.Y = y;
  p.Flags = std::move(flags);
  return p;
}

// The rows fix which clue wins. A vagrant model tagged low stays at none even with a job, but
// "yacht broker" lifts an untagged vagrant model to high. A low tag in the model beats "surgeon".
// Cash lifts the janitor to mid at 2500 but not at 2000, while 5000 doesn't help a drifter.
TEST(Homes, WealthBands) {
  struct Case {
    const char* model;
    const char* occupation;
    std::int64_t cash;
    const char* band;
  } cases[] = {
      {"a_m_m_business_01", "Janitor", 2500, "mid"},
      {"a_m_m_business_01", "Janitor", 2000, "low"},
      {"a_m_m_vagrant_01_low", "Janitor", 0, "none"},
      {"a_m_m_vagrant_01", "yacht broker", 0, "high"},
      {"a_m_y_beach_low_02", "surgeon", 0, "low"},
      {"a_f_y_beach_01_high", "", 0, "high"},
      {"a_m_y_beach_01", "drifter", 5000, "none"},
      {"a_m_y_beach_01", "bus driver", 0, "mid"},
      // Model words and occupations that a looser reading would band otherwise.
      {"a_m_m_beach_homeless_01", "", 0, "mid"},  // the word is not the first one and there is no wealth tag
      {"a_m_y_beach_01", "waiter", 0, "mid"},
      {"a_m_y_beach_01", "attorney", 0, "mid"},
      {"a_m_y_beach_01", "restaurant owner", 0, "high"},
      {"a_m_y_beach_01", "real estate agent", 0, "high"},
      {"a_m_y_beach_01", "Unhoused", 0, "none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wealthOf(someone(c.model, c.occupation), c.cash), c.band) << c.model << " " << c.occupation;
}

// Either the model or the occupation can mark a visitor. Here "tourist" counts even as the second
// word of the model, unlike "homeless" in the wealth bands. Occupations match whatever their
// capitals, and an empty kind means a local.
TEST(Homes, VisitorKinds) {
  struct Case {
    const char* model;
    const char* occupation;
    const char* kind;
  } cases[] = {
      {"a_f_o_snowbird_01", "", "snowbird"},
      {"a_m_y_international_01_mid", "", "international"},
      {"a_m_m_mixed_tourist_01", "", "tourist"},
      {"a_m_y_beach_01", "Tourist Guide", "tourist"},
      {"a_m_y_beach_01", "on Spring Break", "tourist"},
      {"a_m_y_beach_01", "bartender", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(visitorKind(someone(c.model, c.occupation)), c.kind) << c.model << c.occupation;
}

// With no places to draw on, a local still gets one option, set at the coordinates passed in,
// while a visitor gets an empty list. Callers must therefore expect empty text and no picked
// address.
TEST(Homes, NoPlacesLeavesALocalSleepingRoughAndAVisitorWithNothing) {
  auto local = addressOptionsIn({}, 0, 12, 34, someone("a_m_y_beach_01", "bartender"));
  // The size is asserted, not just expected, because the next lines read local[0].
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0].ID, "A1");
  EXPECT_EQ(local[0].Addr.Text, "No fixed address: sleeps rough around where they were met");
  EXPECT_TRUE(local[0].Addr.Homeless);
  EXPECT_EQ(local[0].Addr.X, 12);
  EXPECT_EQ(local[0].Addr.Y, 34);

  auto visitor = addressOptionsIn({}, 0, 12, 34, someone("a_m_y_tourist_01", ""));
  EXPECT_TRUE(visitor.empty());
  EXPECT_EQ(addressOptionsText(visitor), "");
  // Falling back to the first option, as the unknown id Z9 does below, needs a list with something
  // in it, so here the pick has no value.
  EXPECT_FALSE(pickAddress(visitor, "A1"));
}

// Eight places give six options. Seaview Apartments counts twice, once as a building and once as
// the landmark for its street; Pier serves only as the spot to sleep rough; the mansion, the Grand
// Hotel and the demolished towers drop out.
TEST(Homes, OptionsFromPlaces) {
  std::vector<Place> list{
      place("Seaview Apartments", "Homes & Apartments", "Little Cuba", "12th St, Vice City"),
      place("Palm Court", "Homes & Apartments", "Little Cuba", "12th St"),  // same street: no second street option
      place("Rusty Trailer Park", "Homes & Apartments", "Hamlet"),
      place("Old Mansion", "Homes & Apartments", "Starfish Island"),  // not a home
      place("Sunset Motel", "Hotels & Motels", "Ocean Beach"),
      place("Grand Hotel", "Hotels & Motels", "Downtown"),
      place("Gone Towers", "Homes & Apartments", "Hamlet", "", 0, 0, "demolished"),
      place("Pier", "Nature & Landmarks", "Vice Beach", "", 500, 500),
  };
  auto options = addressOptionsIn(list, 0, 0, 0, someone("a_m_y_beach_01", "cashier"));  // band low
  std::vector<std::string> texts;
  for (const auto& o : options) texts.push_back(o.Addr.Kind + " " + o.Addr.Building);
  // low band: low districts score 3 + 1.5; the trailer one more; the motel 2.5 + 1.5; street option -0.3.
  std::vector<std::string> expected{"trailer Rusty Trailer Park", "apartment Seaview Apartments",
                                    "apartment Palm Court",       "house Seaview Apartments",
                                    "motel Sunset Motel",         "homeless Pier"};
  // The scores add up to this order: trailer 3 + 1.5 + 1 = 5.5, both apartments 4.5 in list order,
  // street 4.5 - 0.3 = 4.2, motel 2.5 + 1.5 = 4.0. Sleeping rough comes last for this band.
  EXPECT_EQ(texts, expected);
  // Ids follow the final order, so an id has meaning only together with the list it came from.
  EXPECT_EQ(options.front().ID, "A1");
  EXPECT_EQ(options.back().ID, "A6");
  EXPECT_EQ(options.back().Addr.Text, "No fixed address: sleeps rough around Pier, Vice Beach");
  // Only the fixed start or end of these texts is checked, as the part in between is generated.
  EXPECT_TRUE(options[0].Addr.Text.starts_with("Lot ")) << options[0].Addr.Text;
  // The area "12th St, Vice City" is cut to its street. That is also why Palm Court, listed with
  // plain "12th St", counts as being on the same street.
  EXPECT_TRUE(options[1].Addr.Text.ends_with(", Seaview Apartments, 12th St")) << options[1].Addr.Text;
  EXPECT_EQ(options[1].Why, "low-end apartment");
  EXPECT_EQ(options[3].Why, "low-end residential street, near Seaview Apartments");
  auto text = addressOptionsText(options);
  EXPECT_TRUE(text.starts_with("- A1: Lot ")) << text;

  // Blanks and case are ignored, so " a3 " finds A3. An unknown id falls back to the first option
  // instead of failing, which is why both results can be dereferenced directly.
  EXPECT_EQ(pickAddress(options, " a3 ")->Building, "Palm Court");
  EXPECT_EQ(pickAddress(options, "Z9")->Building, "Rusty Trailer Park");

  // A vagrant gets the no-fixed-address option first.
  auto rough = addressOptionsIn(list, 0, 0, 0, someone("a_m_m_vagrant_01_low", ""));
  // The model puts this person in the band none, which moves the rough-sleeping option from last
  // place to first.
  EXPECT_TRUE(rough.front().Addr.Homeless);

  // A visitor is offered rooms only, never the street.
  auto visitor = addressOptionsIn(list, 0, 0, 0, someone("a_m_y_international_01", "", "visitor-key"));
  // Without this check the loop below would pass on an empty list without testing anything.
  ASSERT_FALSE(visitor.empty());
  for (const auto& o : visitor) EXPECT_TRUE(o.Addr.Visitor) << o.Addr.Text;
  // For a visitor the text opens with a sentence about them, where a local's text starts straight
  // away with "- A1: ".
  EXPECT_TRUE(addressOptionsText(visitor).starts_with("They're a visitor"));
}

// dobFor weighs three sources in turn: the model's date if it can be read and suits the person's
// age, then the stored date, then a seeded one.
TEST(Homes, DatesOfBirth) {
  NPC thirty = someone("a_m_y_beach_01", "");
  thirty.Age = 30;
  int year = 0;
  {
    NPC probe = thirty;
    // The reference year comes from dobFor itself, so the test needs no clock of its own. A seeded
    // date in 1995 for someone aged 30 would give 1995 + 30 = 2025, and born(33) would then be
    // 1992-04-05.
    year = std::stoi(dobFor("", probe).substr(0, 4)) + 30;
  }
  auto born = [&](int age) { return std::to_string(year - age) + "-04-05"; };
  NPC stored = thirty;
  stored.DOB = "1990-01-02";
  // An age of 0 means unknown. A date for a 90-year-old is then accepted, but one for a
  // 12-year-old is still refused.
  NPC baby = thirty;
  baby.Age = 0;
  struct Case {
    const char* name;
    NPC npc;
    std::string modelDate;
    std::string expected;
  } cases[] = {
      {"fits", thirty, born(33), born(33)},
      {"too old for them, stored", stored, born(76), "1990-01-02"},
      {"unreadable, stored", stored, "April 5th", "1990-01-02"},
      {"age unknown takes any adult", baby, born(90), born(90)},
      {"too young for anyone", baby, born(12), ""},
  };
  for (const auto& c : cases) {
    std::string got = dobFor(c.modelDate, c.npc);
    // An empty expectation means the date is seeded. Only its year is compared, since the month
    // and day come from the seed, and an unknown age is taken as 30.
    if (c.expected.empty()) {
      EXPECT_EQ(got.substr(0, 4), std::to_string(year - 30)) << c.name << ": seeded at 30";
    } else {
      EXPECT_EQ(got, c.expected) << c.name;
    }
  }
  // This record has no stored date, so equal results show that the date is derived from the record
  // and not drawn afresh.
  EXPECT_EQ(dobFor("", thirty), dobFor("", thirty)) << "the seeded date stays";
}

class Waypoint : public test::PeopleTest {};

// setWaypoint blocks until the game replies, so it runs on its own thread while the test plays the
// game's part.
TEST_F(Waypoint, TheGameAnswersOrRefuses) {
  struct Case {
    const char* answer;
    std::string error;
  } cases[] = {
      {R"("ok":true)", ""},
      {R"("ok":false)", "the game didn't take the waypoint (this native isn't available)"},
  };
  for (const auto& c : cases) {
    std::jthread waiting;
    Result<void> result;
    waiting = std::jthread([&] { result = setWaypoint(1, 2, 3); });
    // The request id exists only in the line that was sent. It is read from there and repeated in
    // the answer, so that the reply reaches the waiting call.
    std::string line = awaitCommand("WAYPOINT");
    EXPECT_EQ(line, "WAYPOINT\t" + requestOf(line) + "\t1.00,2.00,3.00");
    answer("waypoint", requestOf(line), c.answer);
    // The other thread writes result, so it must have ended before result is read.
    waiting.join();
    EXPECT_EQ(result ? "" : result.error().message, c.error);
  }
}

}  // namespace
}  // namespace corvane::npcs
