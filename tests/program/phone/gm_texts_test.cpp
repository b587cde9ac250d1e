// The Game Master's texts through the model test server, on the injected clock and a seeded random
// source: who is offered to the model and how their lines read, the answer's JSON inside prose, a
// decision for nobody, a repeated opener asked about once more, a meeting before the text, and the
// background task's spacing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "program/base/hub.h"
#include "program/config/config.h"
#include "program/npcs/npclines.h"
#include "program/phone/gm_texts.h"
#include "program/phone/meetings.h"
#include "program/phone/texting.h"
#include "tests/program/phone/phone_fixture.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;
using test::entity;
using test::Someone;
using test::testClock;

// Words from the prompt, used both to match the scripted replies and to pick the recorded requests
// out again. If the prompt's wording changes, no scripted reply fits and chatsWith finds nothing,
// so the two must change together.
constexpr std::string_view kAsk = "You are the Game Master of a living Vice City";

// Gives each test one contact, Dee, alone in the world and far enough off to be offered. A test
// scripts the model with answer(), runs one decision with decide(), then reads the outcome from
// the thread, the feed and the LastGM stamp.
class GMTexts : public test::PhoneTest {
 protected:
  // The pier is added so that an invitation can name a known place. Dee stands 200 m from the
  // player, the distance the contact line is later expected to state.
  void SetUp() override {
    PhoneTest::SetUp();
    Place pier;
    pier.X = 300, pier.Y = 40, pier.Z = 3, pier.Name = "Vice Pier", pier.District = "Ocean Beach";
    addPlaces({pier});
    world({});
    dee = contact(1, "Dee Ramos", 200, 0);
  }
  // Each reply serves one request and is then used up, so a list of replies answers successive
  // asks in order. Clearing the requests makes later counts cover this script alone.
  void answer(std::vector<std::string> replies) {
    tools::Json rules = tools::Json::array();
    for (auto& r : replies) rules.push_back({{"api", "chat"}, {"match", kAsk}, {"reply", r}, {"times", 1}});
    server.setScript({{"rules", rules}});
    server.clearRequests();
  }
  Result<std::string> decide() {
    // Starts as a failure, so a job that never stored its result shows up as "not run" and not as
    // a decision.
    Result<std::string> out = fail("not run");
    running([&] { out = gmText(true); }, 20s);
    return out;
  }
  // A companion's distance is asked of the game (which does not answer here): the clock moves on while
  // the question waits.
  std::vector<std::string> linesAsked() {
    std::vector<std::string> out;
    running([&] { out = gmContactLines(); }, 20s);
    return out;
  }
  // Keeps the feed's order, which is why the tests read back() as the latest entry.
  std::vector<std::string> feed(std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& item : feedSnapshot())
      if (item.Kind == kind) out.push_back(item.Text);
    return out;
  }
  // Copies the stamp under the store's mutex, since decisions are also made on other threads. Zero
  // means that nothing has been stamped.
  Time lastGM() {
    std::lock_guard lock(phoneStore().mutex);
    return phoneStore().data.LastGM;
  }
  std::string dee;
};

TEST_F(GMTexts, WhoIsOfferedAndHowTheirLinesRead) {
  auto lines = gmContactLines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 can match at the start only, so this tests for a prefix.
  EXPECT_EQ(lines[0].rfind("- cv-0001 (Dee Ramos): ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("; you have never texted; "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("; right now they're in the same part of town as Jason (200 m away)"), std::string::npos);
  EXPECT_NE(lines[0].find("; if they text, it would be about: "), std::string::npos);
  ASSERT_TRUE(npcTexts(dee, "you up?", "", "gamemaster"));
  testClock().advance(10min);
  // Puts the same people and player in the world again after the clock's jump, so that the lines
  // are built from a snapshot of the new time.
  world(people_, me_);
  lines = gmContactLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("; last text 10 minutes ago: \"you up?\"; "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("conversations they ALREADY started before (don't bring any of these subjects up again, "
                          "don't open the same way): \"you up?\""),
            std::string::npos);

  // At 20 m distance alone rules Dee out; the two cases at 100 m each add one flag that does; 200
  // m with no flag is offered. The 200 m case comes last because the companion check below goes on
  // from that position.
  struct Case {
    Someone where;
    bool offered;
  } cases[] = {{{.id = entity(1), .x = 20}, false},
               {{.id = entity(1), .x = 100, .inpv = true}, false},
               {{.id = entity(1), .x = 100, .follower = true}, false},
               {{.id = entity(1), .x = 200}, true}};
  for (const auto& c : cases) {
    world({c.where});
    EXPECT_EQ(gmContactLines().size(), c.offered ? 1u : 0u) << c.where.x;
  }
  // Made a companion as the program does: the next snapshots, where the game shows no follower, leave it so.
  npcs::setFollowing(dee, true);
  // Being the player's companion in the store does not hide Dee at 200 m, unlike the snapshot's
  // follower flag in the cases above; it changes what the line says.
  lines = linesAsked();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("; they're Jason's companion right now: a text from them fits that"), std::string::npos)
      << lines[0];
  // With the only contact 20 m away the list is empty, and this is reported as an error, unlike a
  // model's decision for nobody, which succeeds with an empty key.
  world({{.id = entity(1), .x = 20}});
  auto none = decide();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "everyone who could text you is with you right now");
}

TEST_F(GMTexts, TheAnswerIsReadFromProse) {
  answer(
      {"Sure. Here it is: {\"contact\": \"cv-0001\", \"message\": \"beach later?\", \"reason\": \"bored\"} hope that "
       "helps"});
  auto sent = decide();
  ASSERT_TRUE(sent) << sent.error().message;
  EXPECT_EQ(*sent, "cv-0001");
  EXPECT_EQ(thread(dee).back().Text, "beach later?");
  EXPECT_EQ(thread(dee).back().Source, "gamemaster");
  EXPECT_EQ(feed("gm").back(), "Dee Ramos texts Jason (bored)");
  EXPECT_FALSE(lastGM().isZero());
  const std::string prompt = promptOf(chatsWith(kAsk).front());
  EXPECT_NE(prompt.find("- cv-0001 (Dee Ramos): "), std::string::npos);
  EXPECT_NE(prompt.find("asked for a text now"), std::string::npos);
}

TEST_F(GMTexts, NobodyAndFailures) {
  // The stamp follows whether the answer could be read, not whether a text went out: an unknown
  // contact is an error and still stamps, while prose without JSON leaves LastGM at zero. A
  // message of spaces counts as a decision for nobody.
  struct Case {
    std::string reply;
    std::string error;  // empty: a decision for nobody
    std::string feed;
    bool stamped;
  } cases[] = {
      {R"({"contact": "NONE", "message": "x", "reason": "all quiet"})", "", "No text right now: all quiet", true},
      {R"({"contact": "None", "message": "x"})", "", "No text right now", true},
      {R"({"contact": "cv-0001", "message": "   ", "reason": "blank"})", "", "No text right now: blank", true},
      {"I'd rather not", "Game Master answer wasn't JSON: I'd rather not", "", false},
      {R"({"contact": "Nobody Known", "message": "hi"})", "no contact Nobody Known", "", true},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(phoneStore().mutex);
      // Back to zero, so that a stamp from the case before cannot pass for this one's. The block
      // releases the mutex before decide() runs.
      phoneStore().data.LastGM = Time();
    }
    answer({c.reply});
    const std::size_t texts = thread(dee).size();
    auto got = decide();
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.reply << ": " << got.error().message;
      EXPECT_EQ(*got, "") << c.reply;
      EXPECT_EQ(feed("gm").back(), c.feed) << c.reply;
    } else {
      ASSERT_FALSE(got) << c.reply;
      EXPECT_EQ(got.error().message, c.error);
    }
    EXPECT_EQ(!lastGM().isZero(), c.stamped) << c.reply;
    EXPECT_EQ(thread(dee).size(), texts) << c.reply;
  }
}

TEST_F(GMTexts, ARepeatedOpenerIsAskedAboutOnce) {
  ASSERT_TRUE(npcTexts(dee, "Wanna grab tacos at the beach later?", "", "gamemaster"));
  testClock().advance(1h);
  world(people_, me_);
  // Worded differently from the stored opener but sharing tacos, beach and later, so an exact
  // comparison would not catch it.
  const std::string repeat =
      R"({"contact": "cv-0001", "message": "Tacos at the beach later? You in?", "reason": "hungry"})";
  answer({repeat, R"({"contact": "cv-0001", "message": "My landlord just raised the rent again", "reason": "money"})"});
  auto sent = decide();
  ASSERT_TRUE(sent) << sent.error().message;
  EXPECT_EQ(thread(dee).back().Text, "My landlord just raised the rent again");
  auto asks = chatsWith(kAsk);
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_NE(
      promptOf(asks[1]).find("\n\nNOT this: Dee Ramos already texted something like \"Wanna grab tacos at the beach "
                             "later?\" before. Pick a NEW subject from their life (or another contact, or none)."),
      std::string::npos);

  testClock().advance(1h);
  world(people_, me_);
  // Two asks are expected; the third reply is a spare, so that a further ask would be answered and
  // show in the count below.
  answer({repeat, repeat, repeat});
  const std::size_t texts = thread(dee).size();
  sent = decide();
  ASSERT_TRUE(sent) << sent.error().message;
  EXPECT_EQ(*sent, "");
  EXPECT_EQ(chatsWith(kAsk).size(), 2u) << "asked once more, not twice";
  EXPECT_EQ(feed("gm").back(), "No text right now: only had old news");
  EXPECT_EQ(thread(dee).size(), texts);
}

TEST_F(GMTexts, AnInvitationArrangesTheMeetingFirst) {
  // Here the contact is given by name, where the other answers use the cv-0001 key; both find Dee.
  answer({R"({"contact": "Dee Ramos", "message": "Come to the pier now", "meet": "Vice Pier", "reason": "sunset"})"});
  auto sent = decide();
  ASSERT_TRUE(sent) << sent.error().message;
  auto m = pendingMeeting(dee);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Place, "Vice Pier");
  EXPECT_EQ(thread(dee).back().Text, "Come to the pier now");
  EXPECT_EQ(thread(dee).back().Action.rfind("MeetPlayer: Vice Pier", 0), 0u) << thread(dee).back().Action;
}

TEST_F(GMTexts, TheBackgroundTaskIsSpacedOut) {
  tools::Json rules =
      tools::Json::array({{{"api", "chat"}, {"match", kAsk}, {"reply", R"({"contact": "none", "reason": "quiet"})"}}});
  server.setScript({{"rules", rules}});
  // Settings of 0 and 1 are held to the same 3 minutes as 3, while 20 is taken as it stands. Only
  // the shortest gap is checked; longer ones are allowed.
  struct Case {
    std::int64_t setting;
    Duration least;
  } cases[] = {{0, 3min}, {1, 3min}, {3, 3min}, {20, 20min}};
  for (const auto& c : cases) {
    updateConfig([&](Config& config) {
      config.GMTexts = true;
      config.GMTextMinutes = c.setting;
    });
    std::vector<SystemTime> decisions;
    // Starts from the stamp the previous setting left, so that an old decision is not counted as a
    // new one.
    Time seen = lastGM();
    for (int minute = 0; minute < 120; ++minute) {
      testClock().advance(60s);
      world(people_, me_);
      std::atomic<bool> done{false};
      std::jthread task([&] {
        gmTextsOnce();
        done = true;
      });
      ASSERT_TRUE(waitUntil([&] { return done.load(); }));
      task.join();
      // A changed stamp is the sign of a decision, since the scripted answer always names nobody
      // and no text appears in a thread.
      if (lastGM() != seen) decisions.push_back((seen = lastGM()).at());
    }
    ASSERT_GE(decisions.size(), 2u) << c.setting;
    for (std::size_t i = 1; i < decisions.size(); ++i) EXPECT_GE(decisions[i] - decisions[i - 1], c.least) << c.setting;
  }
  // A person waiting on the player (an unread text of theirs) holds the Game Master back.
  ASSERT_TRUE(npcTexts(dee, "hello??", "", "reply"));
  // The 30 minutes that follow outlast the 20-minute gap still configured from the last case, so
  // spacing alone does not account for the unchanged stamp.
  const Time before = lastGM();
  for (int minute = 0; minute < 30; ++minute) {
    testClock().advance(60s);
    world(people_, me_);
    gmTextsOnce();
  }
  EXPECT_EQ(lastGM(), before);
}

}  // namespace
}  // namespace corvane::phone
