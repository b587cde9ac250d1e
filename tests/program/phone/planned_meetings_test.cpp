// Planned meetings on the injected clock and the game's clock, through the phone store and the real game
// link.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/files.h"
#include "program/chains/chains.h"
#include "program/link/commands.h"
#include "program/npcs/meetings.h"
#include "program/npcs/persistent.h"
#include "program/npcs/resolve.h"
#include "program/phone/store.h"
#include "tests/program/phone/phone_fixture.h"

namespace corvane::npcs {
namespace {

using namespace std::chrono_literals;

class Plans : public phone::test::PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    at(14, 0);
    observePeople(std::vector<PedFacts>{test::person(test::entity(1))}, timeNow());
    withNPC(test::entity(1), [](NPC& n) {
      n.Name = "Dee";
      n.KeepFirst = true;
    });
    commandPoints().uiNote.replace([this](std::string_view, std::string_view title, std::string_view text) {
      std::lock_guard lock(mutex);
      notes.push_back(std::string(title) + ": " + std::string(text));
    });
    meetingPoints().startVisit.replace([this](const std::string& reason, const std::string&, const NPC&) -> Result<std::string> {
      std::lock_guard lock(mutex);
      started.push_back(reason);
      return std::string("on the way");
    });
  }
  void TearDown() override {
    commandPoints().uiNote.replace(nullptr);
    meetingPoints().startVisit.replace(nullptr);
    PhoneTest::TearDown();
  }
  // A snapshot whose game clock reads h:m on Wednesday, March 4, 2026.
  void at(int h, int m, int day = 4) {
    handleGameLine(R"({"t":"snap","gt":)" + std::to_string(++gameTimer) + R"(,"fg":true,"clock":{"h":)" +
                   std::to_string(h) + R"(,"m":)" + std::to_string(m) + R"(,"dow":3,"day":)" + std::to_string(day) +
                   R"(,"mon":2,"yr":2026},"player":{"x":0,"y":0,"z":0},"peds":[]})");
  }
  GameTime gameAt(int h, int m) { return gameNowT().Time - std::chrono::hours(14) + std::chrono::hours(h) + std::chrono::minutes(m); }
  Meeting plan(std::string kind, int h) { return planLater(kind, "the pier", "", gameAt(h, 0), npcSnapshot(test::entity(1))); }
  std::string stateOf(std::int64_t id) { return meetingByID(id)->State; }

  std::mutex mutex;  // guards notes and started
  std::vector<std::string> notes, started;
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
  phone::loadPhone();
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
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(notes.front(), "Reminder: Dee is coming over at 9:00 PM.");
  EXPECT_EQ(started, std::vector<std::string>{"the plan for 9:00 PM: coming over"});
  EXPECT_EQ(meetingByID(visit.ID)->Note, "started the visit");
}

TEST_F(Plans, PlansThatCannotHappenExpire) {
  struct Case {
    const char* name;
    std::string kind;
    int planned;        // hour of the plan; the game clock reads 14:00
    bool stale;         // filed more than 8 hours ago in real time
    bool dead;
    std::string state;  // after one step
    std::string note;
  } cases[] = {
      {"a meeting long past", "meet", 10, false, false, "expired", "the time came and went"},
      {"a ride filed too long ago", "ride", 18, true, false, "expired", "the time came and went"},
      {"a visit long past still starts", "visit", 10, false, false, "met", "started the visit"},
      {"a visit of someone dead", "visit", 18, false, true, "expired", "Dee is dead"},
      {"a ride that cannot start", "ride", 13, false, false, "expired", "Dee couldn't be brought here: no car on record"},
  };
  // The ride's starter refuses as the rides do when the driver can't be brought into the game.
  meetingPoints().startRide.replace([](auto&&...) -> Result<std::string> {
    return fail("Dee couldn't be brought here: no car on record");
  });
  for (const auto& c : cases) {
    withNPC(test::entity(1), [&](NPC& n) { n.Deceased = c.dead; });
    Meeting m = plan(c.kind, c.planned);
    if (c.stale) test::testClock().advance(9h);
    at(14, 0);
    stepPlanned(m.ID);
    auto after = meetingByID(m.ID);
    EXPECT_EQ(after->State, c.state) << c.name;
    EXPECT_EQ(after->Note, c.note) << c.name;
  }
}

TEST_F(Plans, ARideGoesWhereThePlaceFinderPlacesItsDestination) {
  std::vector<std::string> rides;
  meetingPoints().startRide.replace(
      [&](const std::string &, const std::string &dest, const std::string &, const NPC &) -> Result<std::string> {
        rides.push_back(dest);
        return std::string("on the way");
      });
  meetingPoints().resolvePlace.replace(
      [](const std::string &place, const std::string &actor) -> std::optional<std::string> {
        if (actor != test::entity(1)) return std::nullopt;
        if (place == "the beach") return std::string("Ocean Beach");
        return std::nullopt;
      });
  for (const char *dest : {"the beach", "somewhere nice"}) {
    at(14, 0);
    Meeting m = planLater("ride", "", dest, gameAt(15, 0), npcSnapshot(test::entity(1)));
    at(15, 0);
    stepPlanned(m.ID);
    EXPECT_EQ(meetingByID(m.ID)->State, "met") << dest;
  }
  EXPECT_EQ(rides, (std::vector<std::string>{"Ocean Beach", ""}));
  meetingPoints().startRide.replace(nullptr);
  meetingPoints().resolvePlace.replace(nullptr);

  // The phone file has the phone store's one-space indent.
  auto text = platform::readWholeFile(chainDir() / "phone.json");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\n \"meetings\": ["), std::string::npos) << *text;
}

TEST_F(Plans, MakingThePersonPersistentMovesTheirPlans) {
  Meeting m = plan("meet", 21);
  ASSERT_EQ(m.Key, test::entity(1));
  snapshot({{.id = test::entity(1)}});
  ASSERT_TRUE(persistNPC(test::entity(1), "r"));
  EXPECT_EQ(meetingByID(m.ID)->Key, "cv:cv-0001");
}

}  // namespace
}  // namespace corvane::npcs
