/*
 * Checks how a job is tied to places on the map. An occupation, or failing that the model, gives a
 * job class; the class decides which places fit; and a venue named in the occupation is looked up
 * by a key that ignores endings and punctuation. The schedule check and the search for a workplace
 * build on these. The tests that need a map add their own places through the fixture first, while
 * the others work on plain values.
 */
#include "program/persona/jobs.h"

#include "tests/program/persona/persona_fixture.h"

namespace corvane::persona {
namespace {

using test::PersonaTest;

// The defaults leave the model empty and the police flag off, so a case shows only what it depends
// on.
npcs::NPC worker(std::string occupation, std::string model = "", bool police = false) {
  npcs::NPC n;
  n.Occupation = std::move(occupation);
  n.ModelName = std::move(model);
  n.Police = police;
  return n;
}

TEST(JobClasses, FromOccupationThenModel) {
  // The police flag gives emergency when the occupation is empty, but a gang enforcer with the
  // flag set still gets no class: a written occupation is not overruled by it.
  struct Case {
    npcs::NPC npc;
    std::string want;
  } cases[] = {{worker("retired schoolteacher"), ""},   {worker("", "", true), "emergency"},
               {worker("HR coordinator"), "office"},    {worker("line cook"), "food"},
               {worker("", "s_m_y_hr_01"), "office"},   {worker("bartender at the Anchor"), "food"},
               {worker("gang enforcer", "", true), ""}, {worker("florist"), ""}};
  for (const auto& c : cases) EXPECT_EQ(jobKind(c.npc), c.want) << c.npc.Occupation << c.npc.ModelName;
}

TEST(JobClasses, PlacesThatFit) {
  struct Case {
    std::string cls;
    Place place;
    bool fits;
  } cases[] = {{"gas", test::place("Joe's Tire Center", "Shops", 0, 0), true},
               {"medical", test::place("Police HQ", "Emergency & Government", 0, 0), false},
               {"medical", test::place("Fire Station Care", "Emergency & Government", 0, 0), true},
               {"medical", test::place("County Hall", "Emergency & Government", 0, 0), true},
               {"security", test::place("Sunny Homes", "Homes", 0, 0), false},
               {"entertainment", test::place("Rusty Bar", "Food & Drink", 0, 0), true},
               {"office", test::place("Ocean Tower", "Homes", 0, 0), true},
               {"", test::place("Anything", "Nature", 0, 0), true},
               {"food", test::place("Quik Mart", "Shops", 0, 0), false}};
  for (const auto& c : cases) EXPECT_EQ(jobFits(c.cls, c.place), c.fits) << c.cls << " " << c.place.Name;
}

TEST(Venues, KeysDropEndingsAndEverythingButLettersAndDigits) {
  struct Case {
    const char* name;
    // Only endings are cut, and repeatedly: Glam Salon Barbershop Salon loses three words, while a
    // leading The stays in the key. The accented e counts as neither letter nor digit.
    const char* key;
  } cases[] = {{"The Anchor Bar", "theanchor"},
               {"Anchor Bar", "anchor"},
               {"Chacey's", "chaceys"},
               {"Glam Salon Barbershop Salon", "glam"},
               {"Caf\u00e9 Club", "caf"}};
  for (const auto& c : cases) EXPECT_EQ(venueKey(c.name), c.key) << c.name;
}

TEST_F(PersonaTest, TheVenueAnOccupationNamesIsTheNearestMatchingPlace) {
  addPlaces({test::place("The Anchor Bar", "Food & Drink", 0, 0), test::place("Anchor Bar", "Food & Drink", 500, 0),
             test::place("Anchor Bar", "Food & Drink", 100, 0), test::place("Chacey's", "Shops", 0, 0),
             test::place("Bob's", "Food & Drink", 0, 0)});
  // The Anchor Bar is at distance 0 but its key is theanchor, so it doesn't match. Of the two with
  // the key anchor, the one at 100 beats the one at 500.
  EXPECT_EQ(jobVenue(0, 0, worker("bartender at the Anchor"))->X, 100);
  EXPECT_EQ(jobVenue(0, 0, worker("Chacey's worker"))->Name, "Chacey's");
  EXPECT_FALSE(jobVenue(0, 0, worker("dock worker")));
  EXPECT_TRUE(jobVenue(0, 0, worker("cook at Bob's")));
  EXPECT_FALSE(jobVenue(0, 0, worker("cook at Al's")));
  EXPECT_FALSE(jobVenue(0, 0, worker("cook at the docks")));
  npcs::NPC n = worker("bartender at the Anchor");
  n.Quick = npcs::QuickBio{};
  n.Quick->Schedule =
      Json::parse(R"([{"category":"work","locationName":"Anchor Bar"},{"category":"leisure","locationName":"Beach"}])");
  // Only the work entry is judged; the leisure stop at the beach has no say.
  EXPECT_TRUE(scheduleFitsJob(n));
  n.Quick->Schedule[0]["locationName"] = "Quik Mart";
  EXPECT_FALSE(scheduleFitsJob(n));
  npcs::NPC cook = worker("line cook");
  cook.Quick = npcs::QuickBio{};
  cook.Quick->Schedule = Json::parse(R"([{"category":"work","locationName":"Chacey's"}])");
  // A line cook names no venue, so the class decides: a known shop doesn't fit food. A place the
  // map doesn't know, or an empty schedule, gives nothing to object to.
  EXPECT_FALSE(scheduleFitsJob(cook));
  cook.Quick->Schedule = Json::parse(R"([{"category":"work","locationName":"Somewhere Unknown"}])");
  EXPECT_TRUE(scheduleFitsJob(cook));
  cook.Quick->Schedule = Json::array();
  EXPECT_TRUE(scheduleFitsJob(cook));
}

TEST_F(PersonaTest, AWorkplaceIsFoundOrMadeWhereSomeoneWasFoundWorking) {
  addPlaces({test::place("Sunny Homes", "Homes", 10, 0), test::place("Quik Mart", "Shops", 30, 0)});
  // Sunny Homes is nearer, at 10 against 30, but homes don't fit retail. For food neither place
  // fits, so one is made.
  EXPECT_EQ(workHere("retail", 0, 0).Name, "Quik Mart");
  Place made = workHere("food", 0, 0);
  EXPECT_TRUE(made.Name.starts_with("the job site where you were found working (")) << made.Name;
  EXPECT_EQ(made.Category, "Industrial & Utilities");
  // Both places are some 7000 units away, so one is made here too, with a wording that names no
  // job site.
  EXPECT_TRUE(workHere("", 5000, 5000).Name.starts_with("the place where you were found working ("));
}

}  // namespace
}  // namespace corvane::persona
