/*
 * Checks how the place and activity of a person's first sighting turn into a social score, and
 * what the score does to their traits. Activity and place names are scored apart, the store hook
 * adds and caps the two when it first sees the person on foot, and the result then shifts seeded
 * traits, sets floors for them and gives a sentence for the prompt. Kinds of places are cached, so
 * tests that depend on who fills a cell clear the cache first.
 */
#include "program/persona/places.h"

#include "program/persona/traits.h"
#include "tests/program/persona/persona_fixture.h"

namespace corvane::persona {
namespace {

using test::PersonaTest;

// Signals are not added up: dancing with a smoke stays at 3, and begging while asleep is -2, not
// lower. A negative signal wins over a weak positive one, so a smoker who begs gets -1.
TEST(FirstSeen, ActivityScoresKeepTheStrongestSignal) {
  struct Case {
    const char* activity;
    int want;
  } cases[] = {{"WORLD_HUMAN_DANCE_SMOKE", 3},
               {"beg and sleep", -2},
               {"CHAT_SMOKE", 1},
               {"smoke then beg", -1},
               {"", 0},
               {"standing", 0},
               {"PASSED OUT", -2},
               {"twerk club", 3}};
  for (const auto& c : cases) EXPECT_EQ(postureSocial(c.activity), c.want) << c.activity;
}

// "Bar" counts as a word, also in the plural, but not as the start of "Barney's". Where no word
// matches, the kind decides: social gives 1, quiet gives -1, and none gives 0.
TEST(FirstSeen, PlaceNamesScoreWholeWordsThenTheKind) {
  struct Case {
    const char* name;
    const char* kind;
    int want;
  } cases[] = {{"Joe's Bar", "", 2},      {"Barney's Diner", "social", 1},
               {"Joe's Bars", "", 2},     {"Barney's Diner", "quiet", -1},
               {"Jack of Hearts", "", 2}, {"Post Office", "", 0}};
  for (const auto& c : cases) EXPECT_EQ(placeSocial(c.name, c.kind), c.want) << c.name;
}

TEST_F(PersonaTest, PlaceKindsAreCachedPerCellAndInterior) {
  addPlaces({test::place("First Bank", "Business & Other", 100, 100),
             test::place("Taco Hut", "Food & Drink", 1000, 1000),
             test::place("City Museum", "Entertainment & Leisure", 2000, 2000),
             test::place("Precinct", "Emergency & Government", 3000, 3000)});
  // The museum is quiet despite its leisure category. The point (500, 500) is too far from all
  // four places to get a kind, yet the same point inside interior 7 counts as "indoors", without a
  // name.
  struct Case {
    std::int64_t in;
    double x, y;
    std::string kind, name;
  } cases[] = {{0, 100, 110, "quiet", "First Bank"},
               {0, 1000, 1020, "social", "Taco Hut"},
               {0, 2000, 2000, "quiet", "City Museum"},
               {0, 3000, 3000, "quiet", "Precinct"},
               {0, 500, 500, "", ""},
               {7, 500, 500, "indoors", ""}};
  for (const auto& c : cases) {
    PlaceKind got = placeKind(c.in, c.x, c.y);
    EXPECT_EQ(got.Kind, c.kind) << c.x;
    EXPECT_EQ(got.Name, c.name) << c.x;
  }
  // (100, 134) lies 34 m from the bank; (103.9, 135.9) lies 36 m away but in the same 8 m cell (12, 16).
  clearPlaceKinds();
  // Asked first, the farther point finds no place in range. Asked after the nearer one, it gets
  // the answer already kept for their shared cell, so the first question in a cell decides for the
  // later ones.
  EXPECT_EQ(placeKind(0, 103.9, 135.9).Kind, "");
  clearPlaceKinds();
  EXPECT_EQ(placeKind(0, 100, 134).Kind, "quiet");
  EXPECT_EQ(placeKind(0, 103.9, 135.9).Kind, "quiet");
  EXPECT_EQ(placeKind(3, 103.9, 135.9).Kind, "indoors");  // another interior is another cell
}

TEST_F(PersonaTest, TheFirstSightingIsNotedOnceOnFootThroughTheStore) {
  addPlaces({test::place("Neon Club", "Entertainment & Leisure", 50, 50)});
  npcs::PedFacts inCar = test::facts(test::entity(1));
  inCar.Veh = true;
  inCar.X = inCar.Y = 50;
  inCar.Scnt = test::kDancing;
  see(inCar);
  // The record exists by now, but a sighting in a vehicle must leave the note open for a later one
  // on foot.
  EXPECT_FALSE(npcs::npcSnapshot(test::entity(1)).FirstNoted);
  npcs::PedFacts onFoot = inCar;
  onFoot.Veh = false;
  see(onFoot);
  npcs::NPC n = npcs::npcSnapshot(test::entity(1));
  EXPECT_TRUE(n.FirstNoted);
  EXPECT_EQ(n.FirstDoing, "WORLD HUMAN PARTYING DANCE");
  EXPECT_EQ(n.FirstPlace, "Neon Club");
  EXPECT_EQ(n.FirstSocial, 4);  // 3 + 2, capped
  onFoot.Scnt = test::kSleeping;
  see(onFoot);
  EXPECT_EQ(npcs::npcSnapshot(test::entity(1)).FirstDoing, "WORLD HUMAN PARTYING DANCE");  // written once

  npcs::PedFacts rated = test::facts(test::entity(2));
  see(rated);
  npcs::withNPC(test::entity(2), [](npcs::NPC& live) {
    // The sighting above has already set the note, so it is taken back by hand. Only the stored
    // trait can then keep the next sighting from being noted.
    live.FirstNoted = false;
    live.TraitVals["friendly"] = 1;
  });
  rated.Scnt = test::kSmoking;
  see(rated);
  EXPECT_FALSE(npcs::npcSnapshot(test::entity(2)).FirstNoted);  // stored traits: never noted
}

TEST(FirstSeen, QuietSleepersScoreTheFloor) {
  npcs::NPC n;
  // Sleep alone scores -2 and the quiet place pulls the sum lower, so the lower bound decides.
  n.FirstSocial = std::clamp(postureSocial("sleep") + placeSocial("First Bank", "quiet"), -2, 4);
  EXPECT_EQ(n.FirstSocial, -2);
}

TEST(Socialness, ASocialBartenderGetsTheFloorsAndTheSentence) {
  npcs::NPC n;
  n.Key = "k";
  n.FirstSocial = 3;
  n.FirstDoing = "dancing";
  n.FirstPlace = "Neon Club";
  n.Occupation = "bartender";
  EXPECT_TRUE(workSocial(n));
  // The first sighting gives 3 and the social job raises it to 5.
  EXPECT_EQ(socialness(n), 5);
  // Floors only raise: friendly goes from 10 to 60, talkative stays at 90, and the two traits
  // missing from the map are added at their floors.
  TraitMap t = {{"friendly", 10}, {"talkative", 90}};
  socialFloor(t, n);
  EXPECT_EQ(t["friendly"], 60);
  EXPECT_EQ(t["talkative"], 90);
  EXPECT_EQ(t["extroverted"], 75);
  EXPECT_EQ(t["party_loving"], 50);
  EXPECT_EQ(firstSeenText(n),
            "When first seen they were doing \"dancing\", at Neon Club. That says they're out to be social: very "
            "friendly, talkative, extroverted and easy to approach. They work somewhere social, so they're used to "
            "chatting with strangers all day.");
  npcs::NPC quiet;
  quiet.FirstSocial = -1;
  quiet.FirstPlace = "First Bank";
  EXPECT_EQ(firstSeenText(quiet), "When first seen they were at First Bank. That's a quiet or withdrawn setting.");
  EXPECT_EQ(firstSeenText(npcs::NPC{}), "");
  // A quiet first sighting sets no floors: even a friendly of 0 stays, and no trait is added.
  TraitMap low = {{"friendly", 0}};
  EXPECT_EQ(socialFloor(low, quiet), (TraitMap{{"friendly", 0}}));
}

TEST(Socialness, WorkEntriesAtSocialPlacesCount) {
  npcs::NPC n;
  n.Quick = npcs::QuickBio{};
  // The two schedules name the same pub and differ in the category, so a visit in free time must
  // not count as a social job.
  n.Quick->Schedule = Json::parse(R"([{"category":"Work","locationName":"The Rusty Pub"}])");
  EXPECT_TRUE(workSocial(n));
  n.Quick->Schedule = Json::parse(R"([{"category":"leisure","locationName":"The Rusty Pub"}])");
  EXPECT_FALSE(workSocial(n));
}

TEST(Socialness, FirstSeenShiftsTheSeed) {
  npcs::NPC plain;
  plain.Key = "k";
  plain.Name = "Ana";
  // The copy keeps the key and name, so both start from the same seed and the differences come
  // from the first sighting alone.
  npcs::NPC dancer = plain;
  dancer.FirstSocial = 2;
  dancer.FirstDoing = "twerk";
  TraitMap a = seededTraits(plain), b = seededTraits(dancer);
  EXPECT_EQ(b["talkative"] - a["talkative"], 28);
  // The shift is 15 but a trait stops at 100: from 90 only 10 would be left.
  EXPECT_EQ(b["flirtatious"] - a["flirtatious"], std::min<std::int64_t>(15, 100 - a["flirtatious"]));
  EXPECT_EQ(b["party_loving"] - a["party_loving"], 24);
}

}  // namespace
}  // namespace corvane::persona
