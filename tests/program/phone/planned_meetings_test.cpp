// Planned meetings on the injected clock and the game's clock, through the phone store, the real game link
// and the real visits and rides they start.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/files.h"
#include "program/chains/chains.h"
#include "program/gamedata/data.h"
#include "program/link/commands.h"
#include "program/npcs/meetings.h"
#include "program/npcs/persistent.h"
#include "program/phone/meetings.h"
#include "program/phone/planned.h"
#include "program/phone/store.h"
#include "program/vehicles/rides.h"
#include "program/vehicles/visit.h"
#include "tests/program/phone/phone_fixture.h"
#include "tests/support/notice_stand_in.h"

namespace corvane::phone {
namespace {

using npcs::Meeting;
using npcs::NPC;
using npcs::npcSnapshot;
using npcs::withNPC;

using namespace std::chrono_literals;

class Plans : public test::PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    at(14, 0);
    observePeople(std::vector<npcs::PedFacts>{npcs::test::person(test::entity(1))}, timeNow());
    withNPC(test::entity(1), [](NPC& n) {
      n.Name = "Dee";
      n.KeepFirst = true;
    });
    corvane::test::catchNotices([this](std::string_view, std::string_view title, std::string_view text) {
      std::lock_guard lock(mutex);
      notes.push_back(std::string(title) + ": " + std::string(text));
    });
  }
  void TearDown() override {
    corvane::test::stopCatchingNotices();
    PhoneTest::TearDown();
  }
  // A snapshot whose game clock reads h:m on Wednesday, March 4, 2026, with Dee 50 m from the player: a
  // visit or a ride of hers starts at once, with no spawn to wait for.
  void at(int h, int m, int day = 4) {
    handleGameLine(corvane::test::SnapshotLine()
                       .gameTimer(++gameTimer)
                       .focused()
                       .clock(h, m, 3, day, 2, 2026)
                       .player(corvane::test::SnapPlayer().at(0, 0, 0))
                       .person(corvane::test::SnapPerson(test::entity(1))
                                   .at(50, 0, 0)
                                   .human()
                                   .model(1885233650)
                                   .hp(200)
                                   .set("mk", "0000abcd"))
                       .line());
  }
  npcs::GameTime gameAt(int h, int m) {
    return npcs::gameNowT().Time - std::chrono::hours(14) + std::chrono::hours(h) + std::chrono::minutes(m);
  }
  Meeting plan(std::string kind, int h) {
    return planLater(kind, "the pier", "", gameAt(h, 0), npcSnapshot(test::entity(1)));
  }
  std::string stateOf(std::int64_t id) { return meetingByID(id)->State; }
  // Why Dee's visit was started; empty without one.
  static std::string visitWhy() {
    auto visit = vehicles::visitOf(test::entity(1));
    return visit ? visit->Why : "";
  }
  // The destinations of the rides started in the last 30 minutes.
  static std::vector<std::string> rideDestinations() {
    std::vector<std::string> out;
    for (auto& row : vehicles::rideStatus()) out.push_back(row["destination"]);
    return out;
  }

  std::mutex mutex;  // guards notes
  std::vector<std::string> notes;
};

TEST_F(Plans, ANewPlanReplacesTheScheduledOne) {
  Meeting first = plan("meet", 21);
  setMeeting(first.ID, "met", "");
  Meeting second = plan("meet", 21);
  Meeting third = plan("ride", 22);
  EXPECT_EQ(stateOf(first.ID), "met") << "a plan that already happened stays";
  EXPECT_EQ(stateOf(second.ID), "cancelled");
  EXPECT_EQ(stateOf(third.ID), "scheduled");
  EXPECT_EQ(third.ID, 3);
  // The store lives in the chain's phone file, which the phone writes whole.
  auto file = chainDir() / "phone.json";
  Json saved = Json::parse(*platform::readWholeFile(file));
  EXPECT_EQ(saved["next_id"], 4);
  EXPECT_EQ(saved["meetings"].size(), 3u);
  loadPhone();
  EXPECT_EQ(meetings().size(), 3u);
}

TEST_F(Plans, TheReminderComesOnceAndTheVisitStarts) {
  Meeting visit = plan("visit", 21);
  struct Step {
    int h, m;
    std::size_t notes;
    std::string state;
  } steps[] = {{20, 29, 0, "scheduled"}, {20, 30, 1, "scheduled"}, {20, 45, 1, "scheduled"}, {21, 0, 1, "met"}};
  for (const auto& s : steps) {
    at(s.h, s.m);
    stepPlanned(visit.ID);
    std::lock_guard lock(mutex);
    EXPECT_EQ(notes.size(), s.notes) << s.h << ":" << s.m;
    EXPECT_EQ(stateOf(visit.ID), s.state) << s.h << ":" << s.m;
    EXPECT_EQ(visitWhy(), s.state == "met" ? "the plan for 9:00 PM: coming over" : "") << s.h << ":" << s.m;
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(notes.front(), "Reminder: Dee is coming over at 9:00 PM.");
  EXPECT_EQ(meetingByID(visit.ID)->Note, "started the visit");
}

TEST_F(Plans, PlansThatCannotHappenExpire) {
  struct Case {
    const char* name;
    std::string kind;
    int planned;  // hour of the plan; the game clock reads 14:00
    bool stale;   // filed more than 8 hours ago in real time
    bool dead;
    bool driving;       // Dee already gives the player a ride
    std::string state;  // after one step
    std::string note;   // "{name}": the person's name when the step runs (a visit may have given her a full one)
  } cases[] = {
      {"a meeting long past", "meet", 10, false, false, false, "expired", "the time came and went"},
      {"a ride filed too long ago", "ride", 18, true, false, false, "expired", "the time came and went"},
      {"a visit long past still starts", "visit", 10, false, false, false, "met", "started the visit"},
      {"a visit of someone dead", "visit", 18, false, true, false, "expired", "{name} is dead"},
      {"a ride that cannot start", "ride", 13, false, false, true, "expired", "{name} is already giving Jason a ride"},
  };
  for (const auto& c : cases) {
    withNPC(test::entity(1), [&](NPC& n) { n.Deceased = c.dead; });
    Meeting m = plan(c.kind, c.planned);
    if (c.stale) test::testClock().advance(9h);
    at(14, 0);
    if (c.driving) {
      ASSERT_TRUE(vehicles::startRide(npcSnapshot(test::entity(1)), "player", std::nullopt, "a lift")) << c.name;
    }
    stepPlanned(m.ID);
    auto after = meetingByID(m.ID);
    EXPECT_EQ(after->State, c.state) << c.name;
    std::string note = c.note;
    if (auto where = note.find("{name}"); where != std::string::npos)
      note.replace(where, 6, npcSnapshot(test::entity(1)).Name);
    EXPECT_EQ(after->Note, note) << c.name;
  }
}

TEST_F(Plans, ARideGoesWhereThePlaceFinderPlacesItsDestination) {
  Place beach;
  beach.X = 900, beach.Y = 40, beach.Z = 2, beach.Name = "Ocean Beach";
  addPlaces({beach});
  struct Case {
    const char* dest;
    std::string ride;  // the ride's destination; none when the place finder finds nothing
  } cases[] = {{"ocean beach", "Ocean Beach"}, {"zzz", ""}};
  for (const auto& c : cases) {
    at(14, 0);
    Meeting m = planLater("ride", "", c.dest, gameAt(15, 0), npcSnapshot(test::entity(1)));
    at(15, 0);
    stepPlanned(m.ID);
    EXPECT_EQ(meetingByID(m.ID)->State, "met") << c.dest;
    EXPECT_EQ(rideDestinations(), std::vector<std::string>{c.ride}) << c.dest;
    vehicles::clearRides();
  }

  // The phone file has the phone store's one-space indent.
  auto text = platform::readWholeFile(chainDir() / "phone.json");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\n \"meetings\": ["), std::string::npos) << *text;
}

TEST_F(Plans, MakingThePersonPersistentMovesTheirPlans) {
  Meeting m = plan("meet", 21);
  ASSERT_EQ(m.Key, test::entity(1));
  snapshot({{.id = test::entity(1)}});
  ASSERT_TRUE(npcs::persistNPC(test::entity(1), "r"));
  EXPECT_EQ(meetingByID(m.ID)->Key, "cv:cv-0001");
}

}  // namespace
}  // namespace corvane::phone
