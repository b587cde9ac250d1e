// Usual days: the entry in force, the prompt texts, and what anyone can see of a person.
#include <gtest/gtest.h>

#include "program/npcs/schedule.h"
#include "tests/program/npcs/npc_fixture.h"

namespace corvane::npcs {
namespace {

// An empty days is left out of the entry altogether, which puts it in force on every day, as
// "daily" does.
Json entry(double start, std::string category, std::string place, std::string days = "", double x = 0, double y = 0) {
  Json e{{"startTime", start}, {"category", category}, {"locationName", place}, {"locationCoords", {x, y, 0}}};
  if (!days.empty()) e["days"] = days;
  return e;
}

// The day can stand in the full or in the quick biography; the lookups have to find it in either.
NPC withDay(Json schedule, bool inBio = true) {
  NPC npc;
  npc.Key = "k";
  if (inBio) {
    npc.Bio = Bio{};
    npc.Bio->Schedule = std::move(schedule);
  } else {
    npc.Quick = QuickBio{};
    npc.Quick->Schedule = std::move(schedule);
  }
  return npc;
}

Snapshot at(int dow, int h, int m) {
  Snapshot s;
  s.Clock.DOW = dow;
  s.Clock.H = h;
  s.Clock.M = m;
  return s;
}

// A day starts with the previous day's last entry: on Monday at 3:00 the 7:00 entry hasn't begun,
// so Sunday's 19:00 Pier still holds. Entries whose days don't match are skipped, so on Saturday
// at 10:30 the weekday Diner gives way to the Flat from 0:00.
TEST(UsualDays, TheEntryInForce) {
  NPC day = withDay(Json::array({entry(0, "home", "Flat"), entry(9, "work", "Diner", "weekdays"),
                                 entry(19, "relax", "Bar", "daily"), entry(23, "home", "Flat 23")}),
                    false);
  NPC twoOnly = withDay(Json::array({entry(7, "work", "Dock"), entry(19, "relax", "Pier")}));
  NPC same =
      withDay(Json::array({entry(8, "errands", "First"), entry(8, "errands", "Second"), entry(12, "work", "Shop")}));
  struct Case {
    const char* name;
    const NPC& npc;
    int weekday;
    double hour;
    std::string place;
  } cases[] = {
      {"Tuesday 10:30", day, 2, 10.5, "Diner"},          {"Saturday 10:30, no work", day, 6, 10.5, "Flat"},
      {"Tuesday 23:30", day, 2, 23.5, "Flat 23"},        {"Monday 3:00, Sunday's last", twoOnly, 1, 3, "Pier"},
      {"equal starts, the later", same, 3, 9, "Second"},
  };
  for (const auto& c : cases) {
    auto now = scheduleNow(c.weekday, c.hour, c.npc);
    ASSERT_TRUE(now) << c.name;
    EXPECT_EQ(now->LocationName, c.place) << c.name;
  }
  // At 12:00 the Shop is in force. Of the two entries at 8:00 before it, schedulePrev takes the
  // first, while scheduleNow at 9:00 takes the second.
  auto noon = scheduleNow(3, 12, same);
  EXPECT_EQ(schedulePrev(3, same, *noon)->LocationName, "First") << "equal starts, the earlier";
  EXPECT_FALSE(scheduleNow(2, 10, NPC{}));
}

// Hours are rounded to the minute before they are split: 9.999 is 9:59.94 and becomes 10:00, and
// 23.999 wraps round to midnight.
TEST(UsualDays, ClockTexts) {
  struct Case {
    double hour;
    const char* text;
  } cases[] = {{0, "12:00 AM"}, {12, "12:00 PM"}, {17.5, "5:30 PM"}, {9.999, "10:00 AM"}, {23.999, "12:00 AM"}};
  for (const auto& c : cases) EXPECT_EQ(hhmm(c.hour), c.text) << c.hour;

  Snapshot s;
  // Months count from 0, so 2 is March. The weekday is taken from DOW and not worked out from the
  // date.
  s.Clock = GameClock{.H = 0, .M = 0, .DOW = 2, .Day = 4, .Mon = 2, .Yr = 2026};
  EXPECT_EQ(todayText(&s), "Tuesday, March 4, 2026 (a weekday)");
  s.Clock.DOW = 0;
  // A month of 12, past the end of the range from 0, still reads as December.
  s.Clock.Mon = 12;
  EXPECT_EQ(todayText(&s), "Sunday, December 4, 2026 (the weekend)");
  s.Clock.Yr = 1800;
  EXPECT_EQ(todayText(&s), "");
  EXPECT_EQ(todayText(nullptr), "");
}

// Without a snapshot the whole day is listed, and days are named only where they aren't "daily".
// With one, the text tells the entry in force and the one before it.
TEST(UsualDays, ThePromptText) {
  NPC npc =
      withDay(Json::array({entry(0, "home", "Flat", "daily", 0, 0), entry(9, "work", "Diner", "weekends", 1000, 0)}));
  npc.ID = "E1";
  EXPECT_EQ(scheduleText(nullptr, npc), "- from 12:00 AM: home at Flat\n- from 9:00 AM: work at Diner (weekends)");
  struct Case {
    // The Diner is at 1000, so 850 is 150 m away and adds nothing, while 740 is 260 m away and is
    // told as 0.3 km.
    double x;
    std::string tail;
  } cases[] = {
      {850, ""},
      {740, " You're 0.3 km from there right now (it's just a habit: you can be anywhere)."},
  };
  for (const auto& c : cases) {
    // A Saturday, so that the weekend entry at the Diner is in force.
    Snapshot s = at(6, 10, 0);
    Ped ped;
    ped.ID = "E1";
    ped.X = c.x;
    s.Peds.push_back(ped);
    std::string text = scheduleText(&s, npc);
    std::string expected = "Usually at this hour you'd be: work at Diner. Before that (from 12:00 AM) you were home at "
                           "Flat: that's where your day came from." +
                           c.tail;
    EXPECT_TRUE(text.ends_with(expected)) << text;
  }
}

class Surroundings : public test::StoreTest {};

TEST_F(Surroundings, OutOfOnesAreaAndWhatOthersSee) {
  NPC npc = withDay(Json::array({entry(9, "work", "Diner", "", 0, 0)}));
  // Residents are out of their area from exactly 1500 m. A visitor gets more room: 2000 m is still
  // silent, 2600 m is not.
  struct Case {
    double x;
    bool visitor;
    bool empty;
  } cases[] = {{1499, false, true}, {1500, false, false}, {2000, true, true}, {2600, true, false}};
  for (const auto& c : cases) {
    NPC who = npc;
    if (c.visitor) who.Occupation = "tourist";
    Ped where;
    where.X = c.x;
    std::string text = unfamiliarText(who, where);
    EXPECT_EQ(text.empty(), c.empty) << c.x;
    if (!c.empty) {
      EXPECT_TRUE(text.starts_with(c.visitor ? "You're a visitor" : "You're out of your area")) << text;
      if (!c.visitor) {
        EXPECT_NE(text.find("1.5 km from your usual spots (closest: work (Diner))"), std::string::npos) << text;
      }
    }
  }

  observePeople(std::vector<PedFacts>{test::person(test::entity(1))}, timeNow());
  // Age 37 is told as "about 35", and a neutral mood is left out.
  withNPC(test::entity(1), [](NPC& n) {
    n.Age = 37;
    n.Mood = "neutral";
    n.PedType = "a beach bum";
  });
  Ped ped;
  ped.ID = test::entity(1);
  EXPECT_EQ(publicLine(ped), "looks about 35; a beach bum");
  // Once there is a public profile, its values replace the rounded age and the ped type in the
  // line.
  withNPC(test::entity(1), [](NPC& n) {
    n.Quick = QuickBio{};
    n.Quick->Public = Json{{"age", "late thirties"}, {"face_mood", "tired"}, {"tone", "dry"}, {"likes", "boats"}};
  });
  EXPECT_EQ(publicLine(ped), "looks late thirties; face: tired; comes across dry; seems into boats");
}

}  // namespace
}  // namespace corvane::npcs
