// A person's answer to the player's text, from the text through the model test server to the stored
// reply, on the injected clock and random source: the typing mark and the typing time, the prompt's
// variables, the answer aloud beside the player, the hidden player's "IN PERSON:" replies, the no-reply
// answers, and the action a reply carries.
#include <gtest/gtest.h>

#include <fstream>

#include "program/actions/action_files.h"
#include "program/actions/run_action.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/turns.h"
#include "program/gamedata/data.h"
#include "program/memory/relations.h"
#include "program/persona/persona_text.h"
#include "program/phone/meetings.h"
#include "program/phone/reply.h"
#include "program/phone/texting.h"
#include "program/speech/utterances.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/prompts.h"
#include "program/templates/senses_port.h"
#include "tests/program/phone/phone_fixture.h"
#include "tests/support/build_paths.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;
using test::entity;
using test::Someone;
using test::testClock;

// A test scripts the model server, texts Dee and plays on until the thread, the feed or the speech
// queue shows the outcome. playUntil() moves the test clock and waitUntil() leaves it alone, so
// checks of an exact typing time rely on waitUntil().
class Replies : public test::PhoneTest {
 protected:
  // Vice Pier is the place the meeting actions resolve to. Dee is entity 1, 200 m from the player;
  // a test that needs her elsewhere gives entity(1) a new position through world().
  void SetUp() override {
    PhoneTest::SetUp();
    Place pier;
    pier.X = 300, pier.Y = 40, pier.Z = 3, pier.Name = "Vice Pier", pier.District = "Ocean Beach";
    addPlaces({pier});
    world({});
    dee = contact(1, "Dee", 200, 0);
  }
  // Replaces the whole script with one chat rule and forgets earlier requests, so chatsWith() then
  // sees only what was asked since. The default match is a phrase of the phone prompt; delayMs
  // holds the server's reply back, which leaves a test time to look at the state in between.
  void answer(std::string reply, std::string match = "texting Jason on your phone", int delayMs = 0) {
    server.setScript({{"rules", {{{"api", "chat"}, {"match", match}, {"reply", reply}, {"delay_ms", delayMs}}}}});
    server.clearRequests();
  }
  // Plays on until a request holding the text reached the model server.
  bool untilAsked(std::string_view text) {
    return playUntil([&] { return !chatsWith(text).empty(); });
  }
  std::size_t texts() { return thread(dee).size(); }
  // The feed lines of a kind, oldest first.
  std::vector<std::string> feed(std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& item : feedSnapshot())
      if (item.Kind == kind) out.push_back(item.Text);
    return out;
  }
  std::string dee;
};

TEST_F(Replies, A200MetreTextIsAnsweredAfterItsTypingTime) {
  // A prompt file of the user's that writes out every variable the reply gives it.
  templates::loadPrompts();
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the text is sent. Each variable stands in brackets on its own line, where value() can
  // cut it out, and VARS is what the script's rule looks for.
  std::ofstream(templates::promptPath("phone_text")) << R"(VARS
name=[{{ name }}]
player=[{{ player }}]
bio=[{{ bio }}]
relationship=[{{ relationship }}]
relations=[{{ relations }}]
memories=[{{ memories|length }}]
thread=[{{ thread }}]
time=[{{ time }}]
whereabouts=[{{ whereabouts }}]
player_location=[{{ player_location }}]
meeting=[{{ meeting }}]
actions=[{{ actions }}]
in_person=[{% if in_person %}yes{% else %}no{% endif %}]
hidden=[{% if hidden %}yes{% else %}no{% endif %}]
since_text=[{{ since_text }}]
knowledge=[{{ knowledge|length }}]
setting=[{% if "# Setting" in setting %}yes{% endif %}]
END
)";
  const std::string reply = "Sure, the pier works. *grins* See you there";  // 43 bytes: 1,720 ms of typing
  // The action line adds nothing to the typing time: only the 43 bytes before it count, at 40 ms
  // each.
  answer(reply + "\nACTION: MeetPlayer PARAMS: {\"place\": \"Vice Pier\", \"time\": \"now\"}", "VARS", 300);
  ASSERT_TRUE(playerTexts("Dee", "want to meet at the pier?", "phone"));
  ASSERT_EQ(texts(), 1u);

  // The pause (1.2 to 3.7 s on the injected clock), then the typing mark while the model writes.
  ASSERT_TRUE(playUntil([&] { return isTyping(dee); }));
  EXPECT_TRUE(contacts().front().Typing);
  ASSERT_TRUE(waitUntil([&] { return !chatsWith("VARS").empty(); }));
  const std::string prompt = promptOf(chatsWith("VARS").front());
  const npcs::NPC npc = *personByKey(dee);
  // Cuts one variable out of the prompt. The leading line end keeps a name from matching inside
  // another line, and the 3 skips that line end, "=" and "[": for bio, 6 characters in all. The
  // value ends at a "]" before a line end, so the bracket in the thread's "] Jason:" does not cut
  // it short. "(missing)" tells an absent variable from an empty one.
  auto value = [&](const std::string& name) {
    auto at = prompt.find("\n" + name + "=[");
    if (at == std::string::npos) return std::string("(missing)");
    at += name.size() + 3;
    return prompt.substr(at, prompt.find("]\n", at) - at);
  };
  EXPECT_EQ(value("name"), "Dee");
  EXPECT_EQ(value("player"), "Jason");
  EXPECT_EQ(value("bio"), persona::bioText(npc));
  EXPECT_EQ(value("relationship"), memory::playerRelationWords(dee));
  EXPECT_EQ(value("relations"), memory::relationText(dee));
  EXPECT_EQ(value("thread"), phoneThreadText(dee, 20));
  EXPECT_NE(value("thread").find("] Jason: want to meet at the pier?"), std::string::npos) << value("thread");
  EXPECT_EQ(value("time"), "Wed 14:00");
  EXPECT_EQ(value("whereabouts"), "in the same part of town as Jason (200 m away)");
  EXPECT_EQ(value("player_location"), templates::locationText(portOf<templates::SensesPort>()->locationOf("player")));
  EXPECT_EQ(value("meeting"), "You don't talk about Ubers, cabs or buses: you get around on your own.")
      << "no meeting: only how she gets around";
  EXPECT_EQ(value("in_person"), "no");
  EXPECT_EQ(value("hidden"), "no");
  EXPECT_EQ(value("since_text"), "");
  EXPECT_EQ(value("setting"), "yes");
  EXPECT_NE(value("memories"), "(missing)");
  EXPECT_NE(value("knowledge"), "(missing)");
  const std::string actions = value("actions");
  EXPECT_EQ(actions.rfind("- MeetPlayer: Agree (or offer) to meet the player somewhere.", 0), 0u) << actions;
  EXPECT_NE(actions.find("\n- VisitPlayer: "), std::string::npos);
  EXPECT_NE(actions.find("\n- PickUpPlayer: "), std::string::npos);
  EXPECT_EQ(actions.find("BuckPlayer"), std::string::npos) << "an affinity under 30";
  EXPECT_EQ(actions.find("GiveDirections"), std::string::npos) << "the player is on foot";
  EXPECT_EQ(actions.find("GroupMeet"), std::string::npos);
  EXPECT_EQ(actions.find("CancelMeeting"), std::string::npos);
  auto request = chatsWith("VARS").front();
  EXPECT_EQ(request["messages"].size(), 1u);
  EXPECT_EQ(request["messages"][0]["role"], "user");

  // The answer (a background piece) waits for its typing time, 40 ms a byte, on the injected clock.
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), testClock(), {1720ms}));
  testClock().advance(1719ms);
  // The 300 ms give an answer stored too early the time to show up; one more millisecond on the
  // test clock then has to bring it.
  EXPECT_FALSE(waitUntil([&] { return texts() == 2; }, 300ms)) << "stored before its typing time";
  testClock().advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return texts() == 2; }));
  ASSERT_TRUE(waitUntil([&] { return !isTyping(dee); }));
  const PhoneMsg stored = thread(dee).back();
  EXPECT_EQ(stored.From, "npc");
  EXPECT_EQ(stored.Text, "Sure, the pier works. *grins* See you there");
  EXPECT_EQ(stored.Source, "reply");
  EXPECT_EQ(stored.Action, "MeetPlayer: Vice Pier (time: now)");
  EXPECT_FALSE(stored.Read);
  auto meeting = pendingMeeting(dee);
  ASSERT_TRUE(meeting);
  EXPECT_EQ(meeting->Place, "Vice Pier");
  EXPECT_EQ(meeting->State, "pending");
  std::filesystem::remove(templates::promptPath("phone_text"));
}

TEST_F(Replies, BesideThePlayerTheAnswerIsSaidAloud) {
  // Eight metres is near enough to speak, so the phone prompt is skipped and the text becomes a
  // dialogue turn. The scripted reply is there only to show up if the model were asked.
  world({{.id = entity(1), .x = 8}});
  answer("should never be asked");
  ASSERT_TRUE(playerTexts("Dee", "look behind you", "phone"));
  std::optional<dialogue::speakReq> turn;
  ASSERT_TRUE(playUntil([&] { return (turn = dialogue::nextTurn()).has_value(); }));
  EXPECT_EQ(turn->prio, 1);
  EXPECT_EQ(turn->key, "text-in-person");
  EXPECT_EQ(turn->text,
            "(Jason just texted you \"look behind you\" while standing right next to you. React out loud, in person; "
            "you can call out that they texted you from two feet away.)");
  settle();
  EXPECT_EQ(texts(), 1u) << "nothing is written to the thread";
  EXPECT_TRUE(chatsWith("texting Jason on your phone").empty());
  EXPECT_FALSE(isTyping(dee));
}

TEST_F(Replies, AHiddenPlayerGetsAnAnswerInPersonOrAText) {
  // With the player hidden, a person 8 m away is asked through the phone prompt and her reply
  // decides: after "IN PERSON:", whatever its case and the blanks around it, the rest is spoken;
  // without it the reply is stored as a text.
  struct Case {
    std::string reply;
    bool spoken;
  } cases[] = {{"  in Person:  psst, over here", true}, {"Can't talk, I'm at work", false}};
  for (const auto& c : cases) {
    world({{.id = entity(1), .x = 8}}, {.stealth = true});
    answer(c.reply);
    // Both counts are taken before the text, since the thread and the dialogue log keep what the
    // first case added.
    const std::size_t before = texts();
    const std::size_t lines = dialogue::dialogueLog().size();
    auto sent = playerTexts("Dee", "where are you " + c.reply, "phone");
    ASSERT_TRUE(sent) << sent.error().message;
    ASSERT_TRUE(untilAsked("texting Jason on your phone"));
    const std::string prompt = promptOf(chatsWith("texting Jason on your phone").front());
    EXPECT_NE(prompt.find("or play along: Jason is sneaking around"), std::string::npos) << "in_person and hidden";
    EXPECT_NE(prompt.find("\"IN PERSON:\""), std::string::npos);
    if (c.spoken) {
      ASSERT_TRUE(waitUntil([&] { return dialogue::dialogueLog().size() > lines; }));
      auto line = dialogue::dialogueLog().back();
      EXPECT_EQ(line.Text, "psst, over here");
      EXPECT_EQ(line.Context, "answered a text in person");
      ASSERT_TRUE(waitUntil([] { return speech::speechWaiting() > 0; }));
      // The wait above has seen a line queued, so a wait of zero is enough to take it.
      auto said = speech::takeNextLine(0s, {});
      ASSERT_TRUE(said);
      EXPECT_EQ(said->text, "psst, over here");
      settle();
      EXPECT_EQ(texts(), before + 1) << "only the player's text";
    } else {
      ASSERT_TRUE(playUntil([&] { return texts() == before + 2; }));
      EXPECT_EQ(thread(dee).back().Text, c.reply);
    }
  }
}

TEST_F(Replies, ACompanionInAFightTextsBack) {
  // The distance is the same 8 m at which she would otherwise speak, but the fight rules that out:
  // the prompt does not offer "IN PERSON:" and the reply goes to the thread.
  world({{.id = entity(1), .x = 8, .follower = true}}, {.combat = true});
  npcs::withNPC(dee, [](npcs::NPC& npc) { npc.Following = true; });
  answer("Busy shooting, text later");
  ASSERT_TRUE(playerTexts("Dee", "you ok?", "phone"));
  ASSERT_TRUE(untilAsked("texting Jason on your phone"));
  const std::string prompt = promptOf(chatsWith("texting Jason on your phone").front());
  EXPECT_EQ(prompt.find("\"IN PERSON:\""), std::string::npos) << "not in person mid-fight";
  ASSERT_TRUE(playUntil([&] { return texts() == 2; }));
  EXPECT_EQ(thread(dee).back().Text, "Busy shooting, text later");
}

TEST_F(Replies, NoReplyStoresNothing) {
  // The forms differ in case, full stop, underscore, brackets and a thinking part in front. Empty
  // quotes and bare asterisks count as no reply too.
  for (std::string reply :
       {"NO REPLY", "No reply.", "no_reply", "\"\"", "**", "(no reply)", "<think>hm</think>NO REPLY",
        "NO REPLY\nACTION: MeetPlayer PARAMS: {\"place\": \"Vice Pier\", \"time\": \"now\"}"}) {
    testClock().advance(181s);  // no text repeats the last one
    world({});
    answer(reply);
    const std::size_t said = feed("phone").size();
    ASSERT_TRUE(playerTexts("Dee", "hello? " + reply, "phone"));
    ASSERT_TRUE(untilAsked("texting Jason on your phone")) << reply;
    // Two new lines are awaited, the player's text and the note about no reply: with 4 lines
    // before, the feed must reach 6. After only one, back() could still be the player's own line.
    ASSERT_TRUE(waitUntil([&] { return feed("phone").size() > said + 1; })) << reply;
    EXPECT_EQ(feed("phone").back(), "Dee left it there (no reply)") << reply;
    ASSERT_TRUE(waitUntil([&] { return !isTyping(dee); })) << reply;
    EXPECT_EQ(thread(dee).back().From, "player") << reply;
    EXPECT_FALSE(pendingMeeting(dee)) << reply << ": the action line is ignored";
  }
}

TEST_F(Replies, AHurtPersonAndAFailedModelLeaveTheTextUnanswered) {
  // With hp at 120 Dee counts as hurt and the model is not asked, so after settling the server
  // must hold no phone request.
  world({{.id = entity(1), .x = 200, .hp = 120}});
  answer("fine");
  ASSERT_TRUE(playerTexts("Dee", "you ok?", "phone"));
  settle();
  EXPECT_TRUE(chatsWith("texting Jason on your phone").empty()) << "hurt: no reply";
  EXPECT_FALSE(isTyping(dee));

  world({{.id = entity(1), .x = 200}});
  // Here the request itself fails: the error goes to the system feed, the text stays unanswered,
  // and the typing mark still has to go out.
  server.setScript({{"rules", {{{"api", "chat"}, {"status", 500}}}}});
  ASSERT_TRUE(playerTexts("Dee", "still there?", "phone"));
  ASSERT_TRUE(playUntil([&] {
    auto lines = feed("system");
    return !lines.empty() && lines.back().starts_with("Text reply failed: ");
  }));
  ASSERT_TRUE(waitUntil([&] { return !isTyping(dee); }));
  EXPECT_EQ(texts(), 2u);
}

TEST_F(Replies, TheActionAReplyCarries) {
  // The real actions: the built-in companionship actions with their rules; Dee, 60 m off and no follower,
  // may follow the player but not stop following.
  actions::loadActions();
  world({{.id = entity(1), .x = 60}});
  // An action that was not offered is dropped while its text is still stored, as with
  // StopFollowing. MeetPlayer is stored with the text but leaves no entry among the done actions;
  // FollowPlayer shows up in both.
  struct Case {
    std::string line;
    std::string action;  // stored with the text
    std::vector<std::string> ran;
  } cases[] = {
      {"ACTION: StopFollowing", "", {}},  // registered, but not offered to this person now
      {"ACTION: MeetPlayer PARAMS: {\"place\": \"Vice Pier\", \"time\": \"now\"}",
       "MeetPlayer: Vice Pier (time: now)",
       {}},
      {"ACTION: FollowPlayer PARAMS: {\"style\": \"close\"}", "FollowPlayer (style: close)", {"FollowPlayer"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    answer("On it number " + std::to_string(++n) + "\n" + c.line);
    // doneActsOf() also holds what earlier cases ran, so the loop below starts from this count.
    const std::size_t ranBefore = actions::doneActsOf(dee).size();
    const std::size_t before = texts();
    ASSERT_TRUE(playerTexts("Dee", "do it " + std::to_string(n), "phone"));
    ASSERT_TRUE(playUntil([&] { return texts() == before + 2; })) << c.line;
    EXPECT_EQ(thread(dee).back().Action, c.action) << c.line;
    std::vector<std::string> ran;
    const auto done = actions::doneActsOf(dee);
    for (std::size_t i = ranBefore; i < done.size(); ++i) ran.push_back(done[i].Name);
    EXPECT_EQ(ran, c.ran) << c.line;
    if (n == 1) {
      const std::string prompt = promptOf(chatsWith("texting Jason on your phone").back());
      EXPECT_NE(prompt.find("- `FollowPlayer`"), std::string::npos) << "offered within 120 m: " << prompt;
      EXPECT_EQ(prompt.find("- `StopFollowing`"), std::string::npos) << "its rule does not pass";
    }
  }
}

TEST_F(Replies, ALongReplyTypesForSixSecondsAtMost) {
  // At 40 ms a byte, 400 bytes would take 16,000 ms; the limit of 6,000 ms is reached at 150
  // bytes.
  const std::string reply(400, 'a');
  // The delay lets untilAsked() stop moving the clock before the reply is in, so the whole 6,000
  // ms are still ahead when the piece is queued.
  answer(reply, "texting Jason on your phone", 300);
  ASSERT_TRUE(playerTexts("Dee", "say something long", "phone"));
  ASSERT_TRUE(untilAsked("texting Jason on your phone"));
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), testClock(), {6000ms}));
  testClock().advance(5999ms);
  EXPECT_FALSE(waitUntil([&] { return texts() == 2; }, 300ms));
  testClock().advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return texts() == 2; }));
}

// The model test server's town script, which scripts/run starts, answers texts in character.
TEST_F(Replies, TheTownScriptAnswersTexts) {
  // The script is read from the tools directory beside the tests, so a change to the town's
  // replies there has to be matched in the cases below.
  std::ifstream script(corvane::test::testsRoot().string() + "/../tools/model-server/scripts/town.json");
  server.setScript(tools::Json::parse(script));
  // An empty answer stands for a reply that the phone takes as no reply. In the second row the
  // model's place, "the pier", differs from the place found, so both are written; where they are
  // the same, as with "Vice Pier" in the tests above, only the time stays in brackets.
  struct Case {
    std::string text, answer, action;
  } cases[] = {
      {"how are you doing today", "Hey! What's up? *smiles*", ""},
      {"want to meet up later?", "Sure, I'm heading to the pier now. Meet me there! *grins*",
       "MeetPlayer: Vice Pier (place: the pier, time: now)"},
      {"ok good night!", "", ""},
  };
  for (const auto& c : cases) {
    const std::size_t before = texts();
    ASSERT_TRUE(playerTexts("Dee", c.text, "phone"));
    if (c.answer.empty()) {
      ASSERT_TRUE(
          playUntil([&] { return !feed("phone").empty() && feed("phone").back() == "Dee left it there (no reply)"; }));
      EXPECT_EQ(texts(), before + 1);
      continue;
    }
    ASSERT_TRUE(playUntil([&] { return texts() == before + 2; })) << c.text;
    EXPECT_EQ(thread(dee).back().Text, c.answer);
    EXPECT_EQ(thread(dee).back().Action, c.action);
  }
}

TEST(Where, WhereaboutsAndDirections) {
  // Heading 0 looks along +y and 90 along -x, so headings turn anticlockwise: (10, 0) is to the
  // right at 0 and behind at 90. On a diagonal, front and back win over the sides: (7, 7) is in
  // front and (7, -7) behind. At 0.05 the heading makes no difference.
  struct Direction {
    double x, y, heading;
    std::string words;
  } directions[] = {
      {0.05, 0, 0, "right there"}, {0.05, 0, 90, "right there"}, {0, 10, 0, "in front"}, {0, -10, 0, "behind"},
      {10, 0, 0, "to the right"},  {-10, 0, 0, "to the left"},   {10, 0, 90, "behind"},  {-10, 0, 90, "in front"},
      {0, 10, 90, "to the right"}, {7, 7, 0, "in front"},        {7, -7, 0, "behind"},   {10, 1, 0, "to the right"},
  };
  for (const auto& d : directions) EXPECT_EQ(directionFrom(0, 0, d.heading, d.x, d.y), d.words) << d.x << "," << d.y;
}

TEST_F(Replies, WhereaboutsByDistance) {
  // Dee stands on the y axis, ahead of the player or behind. The wording is chosen from the exact
  // distance but shows it rounded: 3.9 and 4 both print 4 m and get different words, as do 14.9
  // and 15. At 80 m the direction is left out.
  struct Case {
    double y;
    std::string text;
  } cases[] = {
      {3.9, "RIGHT NEXT TO Jason, in person (4 m away, in front of them)"},
      {4, "close to Jason, you can see each other (4 m away, in front of them)"},
      {14.9, "close to Jason, you can see each other (15 m away, in front of them)"},
      {15, "nearby: 15 m from Jason (in front of them)"},
      {-79, "nearby: 79 m from Jason (behind of them)"},
      {80, "in the same part of town as Jason (80 m away)"},
  };
  for (const auto& c : cases) {
    world({{.id = entity(1), .y = c.y}});
    EXPECT_EQ(npcWhereabouts(*personByKey(dee)), c.text) << c.y;
  }
  world({});
  EXPECT_EQ(npcWhereabouts(*personByKey(dee)), "somewhere in Vice City, not near Jason");
  world({{.id = entity(1), .y = 50, .dead = true}});
  EXPECT_EQ(npcWhereabouts(*personByKey(dee)), "nearby: 50 m from Jason (in front of them)") << "the dead count";
  EXPECT_FALSE(nearPlayer(*personByKey(dee)).present) << "but are not near";
}

}  // namespace
}  // namespace corvane::phone
