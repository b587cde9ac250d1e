// A companion's errand on the installed phone with the injected clock and the game clock of the
// snapshots: the end times, the ACT lines at the plug-in's side, the memory and the in-game note, and
// the end of the errand: back beside the player within 250 m, else a text and a visit from afar, which
// the installed vehicles then hold.
#include <algorithm>
#include <mutex>

#include "program/actions/action_files.h"
#include "program/actions/run_action.h"
#include "program/link/commands.h"
#include "program/npcs/gameclock.h"
#include "program/phone/errands.h"
#include "program/vehicles/visit.h"
#include "tests/program/phone/phone_fixture.h"
#include "tests/support/notice_stand_in.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

TEST(ErrandDeadline, BareNumbersAreDurationsAndUnreadableTextsHalfAnHour) {
  const npcs::GameTime at = std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + 14h;
  const npcs::GameWhen now{at, true};
  EXPECT_FALSE(errandDeadline("20", {}).Ok);  // no game clock
  EXPECT_EQ(errandDeadline("20", now).Time, errandDeadline("in 20", now).Time);
  EXPECT_EQ(errandDeadline("in 2 hours", now).Time, at + 2h);
  EXPECT_EQ(errandDeadline(" 9 PM ", now).Time, at + 7h);
  EXPECT_EQ(errandDeadline("whenever the moon is blue", now).Time, at + 30min);
  EXPECT_EQ(errandDeadline("", now).Time, at + 30min);
}

class Errands : public test::PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    world({});
    dee = contact(1, "Dee", 5);
    npcs::withNPC(dee, [](npcs::NPC& n) { n.Following = true; });
    corvane::test::catchNotices([this](std::string_view icon, std::string_view title, std::string_view text) {
      std::lock_guard lock(mutex);
      notes.push_back(fmt::format("{}|{}|{}", icon, title, text));
    });
  }
  void TearDown() override {
    corvane::test::stopCatchingNotices();
    PhoneTest::TearDown();
  }
  std::vector<std::string> actLines() {
    std::vector<std::string> out;
    for (auto& line : sent())
      if (line.starts_with("ACT\t")) out.push_back(line);
    return out;
  }
  std::mutex mutex;  // guards notes: the errand's job and the visit's add to them
  std::vector<std::string> notes;
  std::string dee;
};

TEST_F(Errands, BackBesideThePlayerWhenTheTimeHasCome) {
  world({{.id = entity(1), .x = 5}});
  (void)sent();
  localUntil("20", *personByKey(dee));
  EXPECT_EQ(actLines(),
            std::vector<std::string>{"ACT\tstop_following\t" + entity(1) + "\t" + std::string(32, '0') + "\t"});
  EXPECT_FALSE(npcs::npcSnapshot(dee).Following);
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("clock|Dee|Back ")) << notes[0];
  }
  EXPECT_NE(npcs::npcSnapshot(dee).Memories.back().find(
                "You left Jason for a while to do something; you said you'd be done "),
            std::string::npos);
  playOn(6s);  // 14:00 still: not yet
  EXPECT_TRUE(actLines().empty());
  minute = 31;  // "20" is read as "in 20", which the phrases do not know: half an hour
  world({{.id = entity(1), .x = 200}});
  ASSERT_TRUE(playUntil([&] { return npcs::npcSnapshot(dee).Following; }));
  const std::vector<std::string> back = actLines();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(back[0].starts_with("ACT\tbodyguard\t" + entity(1))) << back[0];  // the default companion script
}

// A companion's chosen action with an end time reaches the installed phone through the actions' port,
// and the errand starts as when the phone starts it.
TEST_F(Errands, ACompanionsActionWithAnEndTimeStartsTheErrand) {
  world({{.id = entity(1), .x = 5, .follower = true}});
  actions::loadActions();
  ASSERT_TRUE(personByKey(dee)->Following);
  (void)sent();
  actions::runAction(currentWorld(), "LocalInteraction", {{"id", "L1"}, {"what", "a coffee"}, {"endTime", "20"}},
                     *personByKey(dee));
  EXPECT_FALSE(npcs::npcSnapshot(dee).Following);
  const std::vector<std::string> acts = actLines();
  EXPECT_NE(
      std::find(acts.begin(), acts.end(), "ACT\tstop_following\t" + entity(1) + "\t" + std::string(32, '0') + "\t"),
      acts.end());
  std::lock_guard lock(mutex);
  EXPECT_EQ(
      std::count_if(notes.begin(), notes.end(), [](const std::string& n) { return n.starts_with("clock|Dee|Back "); }),
      1);
}

TEST_F(Errands, FromAfarThePersonTextsAndComesOver) {
  world({{.id = entity(1), .x = 5}});
  localUntil("9 PM", *personByKey(dee));
  hour = 21;
  minute = 1;
  world({{.id = entity(1), .x = 300}});
  // The game answers none of the visit's requests: it starts all the same, with Dee still to be brought in.
  ASSERT_TRUE(playUntil([&] { return vehicles::visitOf(dee).has_value(); }));
  const vehicles::Visit visit = *vehicles::visitOf(dee);
  EXPECT_EQ(fmt::format("{} to {}: {} [{}] {} urgent {} hostile {}", visit.Name, visit.Target, visit.Why, visit.Bring,
                        visit.By, visit.Urgent, visit.Hostile),
            "Dee to player: done with the errand []  urgent false hostile false");
  const auto list = thread(dee);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back().Text, "done. where you at? coming to you");
  EXPECT_EQ(list.back().Source, "errand");
  EXPECT_FALSE(npcs::npcSnapshot(dee).Following);
}

}  // namespace
}  // namespace corvane::phone
