// Meeting contacts in person on the installed phone with the injected clock: the opening note by how the
// two came together, the 45 s of parting, the summary from the model test server (and the minute count
// when it fails) into the thread and the memory; the recent-texts note and the chance run-in note, which
// reads the visits the installed vehicles hold.
#include "program/dialogue/dialogue_log.h"
#include "program/phone/encounters.h"
#include "program/phone/meetings.h"

#include "program/phone/texting.h"
#include "program/vehicles/visit.h"
#include "tests/program/phone/phone_fixture.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

class Encounters : public test::PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    world({});
    dee = contact(1, "Dee");
  }
  // One pass of the encounter task with Dee at x metres from the player.
  void passAt(double x, Duration after = 3s) {
    testClock().advance(after);
    world({{.id = entity(1), .x = x}});
    encounterPass(*currentWorld());
  }
  std::string lastNote() {
    const auto list = thread(dee);
    return list.empty() || list.back().From != "event" ? "" : list.back().Text;
  }
  std::string dee;
};

TEST_F(Encounters, TheOpeningNoteSaysHowTheyCameTogether) {
  const struct {
    const char* how;
    const char* words;
  } cases[] = {{"", "Ran into each other in person, "},
               {"ride", "Dee picked Jason up, "},
               {"visit", "Dee came over to see Jason in person, "},
               {"meeting", "Met up in person as agreed, "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    if (*c.how) encounterHow(dee, c.how);
    passAt(11);
    const std::string note = lastNote();
    EXPECT_TRUE(note.starts_with(c.words)) << note;
    EXPECT_TRUE(note.ends_with(" (" + gameClock() + ").")) << note;
    EXPECT_EQ(thread(dee).back().Source, "in-person");
    passAt(100, 50s);  // they part; the encounter ends
    settle();
    ASSERT_FALSE(encounterOf(dee));
  }
}

TEST_F(Encounters, PartingFor40sContinuesAnd50sEnds) {
  passAt(11);
  const std::size_t opened = thread(dee).size();
  passAt(100, 40s);
  passAt(5, 0s);  // back within 45 s: the same encounter
  EXPECT_EQ(thread(dee).size(), opened);
  ASSERT_TRUE(encounterOf(dee));
  passAt(100, 40s);
  passAt(100, 10s);  // 50 s apart: it ends
  EXPECT_FALSE(encounterOf(dee));
  settle();
  EXPECT_EQ(lastNote(), "In person: Spent about 1 min together in person.");
  passAt(5);
  EXPECT_TRUE(lastNote().starts_with("Ran into each other in person, "));
}

TEST_F(Encounters, TheModelSumsUpWhatWasSaidElseTheMinutesAreCounted) {
  struct {
    const char* what;
    tools::Json rule;
    std::string note;
  } cases[] = {
      {"the summary",
       {{"api", "chat"},
        {"match", "Sum up in one or two"},
        {"reply", "\"They planned a trip to the pier.\""},
        {"times", 1}},
       "In person: They planned a trip to the pier."},
      {"the server fails",
       {{"api", "chat"}, {"match", "Sum up in one or two"}, {"status", 500}},
       "In person: Spent about 3 min together in person; last said: Dee: See you at the pier."},
  };
  updateConfig([&](Config& config) { config.Roles["meta"] = corvane::test::modelRole("local", "chat-model"); });
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.setScript(tools::Json{{"rules", tools::Json::array({c.rule})}});
    server.clearRequests();
    passAt(8);
    dialogue::addDialogue("player", entity(1), "Want to go to the pier?", "test");
    dialogue::addDialogue(entity(1), "player", "See you at the pier.", "test");
    passAt(8, 150s);
    passAt(100, 46s);
    settle();
    EXPECT_EQ(lastNote(), c.note);
    const auto memories = npcs::npcSnapshot(dee).Memories;
    ASSERT_FALSE(memories.empty());
    EXPECT_TRUE(memories.back().ends_with("With Jason in person: " + c.note.substr(11))) << memories.back();
    const auto asked = chatsWith("were together in person at ");
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(promptOf(asked.back()).find("Jason: Want to go to the pier?\nDee: See you at the pier."),
              std::string::npos);
    testClock().advance(1h);  // the next case's lines only
  }
}

TEST_F(Encounters, TheTextsNoteShowsTheLastEightOfTheLastThreeHours) {
  world({{.id = entity(1), .x = 5}});
  for (int i = 1; i <= 9; ++i) {
    PhoneMsg m;
    m.From = i % 2 ? "player" : "npc";
    m.Text = "text " + std::to_string(i);
    m.Time = timeNow();
    ASSERT_TRUE(appendMsg(dee, m));
    testClock().advance(1min);
  }
  const auto npc = *personByKey(dee);
  std::vector<std::string> note = textsNote(npc);
  ASSERT_EQ(note.size(), 1u);
  EXPECT_TRUE(
      note[0].starts_with("Your texts with Jason just now (what you say in person follows on from them):\n  Dee ("))
      << note[0];
  EXPECT_EQ(note[0].find("text 1\n"), std::string::npos);
  EXPECT_NE(note[0].find("): text 9"), std::string::npos);
  EXPECT_EQ(std::count(note[0].begin(), note[0].end(), '\n'), 8);
  testClock().advance(3h);  // the last text now 3 h 1 min old
  EXPECT_TRUE(textsNote(npc).empty());
}

TEST_F(Encounters, AChanceRunInIsToldOnlyWhenNothingWasPlanned) {
  world({{.id = entity(1), .x = 5}});
  const std::string eve = contact(2, "Eve", 6, 0, false);
  EXPECT_EQ(chanceMeetNote(eve), "");  // a stranger to the player
  (void)memory::bumpRelation(dee, "player", "met", 5, 10);
  const std::string note = chanceMeetNote(dee);
  EXPECT_TRUE(note.starts_with("Nobody planned this: you're here for your own reasons, NOT to see ")) << note;
  // A real visit of Dee's, begun now: she is close by, so nobody has to be brought in. Without snapshots the
  // game reads as away, so the visit waits where it is while the clock moves on.
  auto visit = [&] { return vehicles::startVisitFull("player", false, "texted", "", "", *personByKey(dee), false); };
  auto state = [&] {
    auto v = vehicles::visitOf(dee);
    return v ? v->State : "";
  };
  // How long ago the visit the vehicles hold began.
  auto begun = [&] { return clock().now() - vehicles::visitOf(dee).value_or(vehicles::Visit{}).Started.at(); };
  ASSERT_TRUE(visit());
  ASSERT_EQ(state(), "setting_off");
  EXPECT_EQ(chanceMeetNote(dee), "");
  testClock().advance(44min);
  EXPECT_EQ(chanceMeetNote(dee), "") << "begun 44 minutes ago";
  testClock().advance(1min);
  EXPECT_EQ(chanceMeetNote(dee), note) << "begun 45 minutes ago: no longer what brought them together";
  // One begun now that failed (its visitor died on the way) was no plan either.
  auto failVisit = [&] {
    npcs::withNPC(dee, [](npcs::NPC& n) { n.Deceased = true; });
    EXPECT_TRUE(playUntil([&] { return state() == "failed"; }));
    settle();
    npcs::withNPC(dee, [](npcs::NPC& n) { n.Deceased = false; });
  };
  failVisit();
  ASSERT_TRUE(visit());
  ASSERT_EQ(state(), "setting_off");
  ASSERT_LT(begun(), 1min);
  EXPECT_EQ(chanceMeetNote(dee), "") << "a new one, under way";
  failVisit();
  ASSERT_EQ(state(), "failed");
  ASSERT_LT(begun(), 45min);
  EXPECT_EQ(chanceMeetNote(dee), note);
  changePhone([&](PhoneStore& store) {
    npcs::Meeting m;
    m.ID = store.data.NextID++;
    m.Key = dee;
    m.Name = "Dee";
    m.State = "pending";
    m.Created = timeNow();
    store.data.Meetings.push_back(m);
    return true;
  });
  ASSERT_TRUE(pendingMeeting(dee));
  EXPECT_EQ(chanceMeetNote(dee), "");
}

}  // namespace
}  // namespace corvane::phone
