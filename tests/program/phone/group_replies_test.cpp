// The members' texts in a group chat, from the player's group text through the model test server to the
// stored messages, on the injected clock and a seeded random source: who answers and how often, silent
// answers, an action line, the phone gesture, and the chatter task's spacing and turn-taking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "program/base/hub.h"
#include "program/config/config.h"
#include "program/phone/group_replies.h"
#include "program/phone/groups.h"
#include "program/phone/meetings.h"
#include "tests/program/phone/phone_fixture.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;
using test::entity;
using test::testClock;

// Part of the prompt of every member who is asked, so chatsWith(kAsk) counts the requests of all
// members, and a rule matching it answers whoever is asked.
constexpr std::string_view kAsk = "in the group chat";

// Six contacts, each with a scripted answer of their own. The rules match on the name in the
// prompt, so a request body tells who was asked and a stored text tells who wrote it.
class GroupReplies : public test::PhoneTest {
 protected:
  void SetUp() override {
    PhoneTest::SetUp();
    Place pier;
    pier.X = 300, pier.Y = 40, pier.Z = 3, pier.Name = "Vice Pier", pier.District = "Ocean Beach";
    addPlaces({pier});
    world({});
    const char* names[] = {"Dee Ramos", "Rico", "Sam Cole", "Lou", "Max", "Ana"};
    // The number i + 1 is also the one entity() takes: people[0] is the person placed in the world
    // as entity(1).
    for (int i = 0; i < 6; ++i) people.push_back(contact(i + 1, names[i], 200 + i, 0));
    std::vector<tools::Json> rules;
    for (int i = 0; i < 6; ++i)
      rules.push_back({{"api", "chat"},
                       {"match", std::string("You are ") + names[i] + ", in the group chat"},
                       {"reply", std::string(names[i]) + " says hi"}});
    server.setScript({{"rules", rules}});
  }
  // Counts since the last clearRequests, so a test that looks at one round has to clear first.
  std::size_t askedOf(std::string_view name) {
    return chatsWith("You are " + std::string(name) + ", in the group chat").size();
  }
  // One entry for each stored member message in thread order, so a member can occur several times.
  // Event lines and the player's own texts are left out.
  std::vector<std::string> writers(const PhoneGroup& g) {
    std::vector<std::string> out;
    for (const auto& m : thread(groupThreadKey(g)))
      if (m.From == "npc") out.push_back(m.Who);
    return out;
  }
  std::vector<std::string> people;
};

TEST_F(GroupReplies, ThePlayersTextAndItsFailures) {
  auto g = createGroup("crew", {people[0], people[1]});
  ASSERT_TRUE(g);
  auto missing = playerTextsGroup("group:999", "hi");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "no such group");
  // Three spaces count as empty because the text is trimmed before the check.
  auto empty = playerTextsGroup(groupThreadKey(*g), "   ");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "empty message");
  // A new group's thread already holds the event line of its making, so sizes are compared with a
  // count taken beforehand, not with fixed numbers.
  const std::size_t before = thread(groupThreadKey(*g)).size();
  ASSERT_TRUE(playerTextsGroup(groupThreadKey(*g), " who's \"up\"? "));
  auto list = thread(groupThreadKey(*g));
  ASSERT_EQ(list.size(), before + 1);
  EXPECT_EQ(list.back().From, "player");
  EXPECT_EQ(list.back().Source, "phone");
  EXPECT_TRUE(list.back().Read);
  // The note begins with a time stamp, hence ends_with. The outer spaces of the text are gone, and
  // its inner quotes are escaped inside the quoted note.
  auto memories = npcs::npcSnapshot(people[1]).Memories;
  EXPECT_TRUE(memories.back().ends_with("Jason wrote in the group \"crew\": \"who's \\\"up\\\"?\"")) << memories.back();
  settle();
  ASSERT_TRUE(waitUntil([&] { return writers(*g).size() >= 1; }));

  // The same words again are a repeat the thread drops: the text was still written, so it is noted and answered.
  server.clearRequests();
  // Stored directly, without asking anyone, so that it is the player's newest line when the next
  // text arrives. \"Same again\" differs from it only in the capital letter, so the repeat check
  // must ignore case.
  PhoneMsg same;
  same.From = "player", same.Text = "same again", same.Time = timeNow();
  ASSERT_TRUE(appendMsg(groupThreadKey(*g), same));
  list = thread(groupThreadKey(*g));
  const auto notes = npcs::npcSnapshot(people[1]).Memories.size();
  const auto fed = feedSnapshot().size();
  ASSERT_TRUE(playerTextsGroup(groupThreadKey(*g), "Same again"));
  EXPECT_EQ(thread(groupThreadKey(*g)).size(), list.size()) << "one copy in the thread";
  EXPECT_EQ(npcs::npcSnapshot(people[1]).Memories.size(), notes + 1);
  EXPECT_GT(feedSnapshot().size(), fed);
  settle();
  EXPECT_FALSE(chatsWith(kAsk).empty()) << "the members answer it";
}

TEST_F(GroupReplies, MentionedMembersAnswerFirstAndTheOthersBySomeChance) {
  auto g = createGroup("crew", {people[0], people[1], people[2]});
  ASSERT_TRUE(g);
  // The text names Rico first, but the result follows the order of the members, and the answers
  // below are expected in that same order.
  const std::vector<std::string> mentioned = groupMentions(*g, "@rico @dee beach?");
  ASSERT_EQ(mentioned, (std::vector<std::string>{people[0], people[1]}));
  // Other tasks draw from the same random source, so the draws differ from run to run: 800 runs keep the
  // share within 0.08 (more than four standard deviations) unless the chances are wrong.
  constexpr int kRuns = 800;
  int samAsked = 0;
  for (int run = 0; run < kRuns; ++run) {
    server.clearRequests();
    running([&] { groupReplies(*g, mentioned); });
    // Rebuilt from the request bodies: each one names the member it is written for, and a request
    // without such a name adds nothing.
    std::vector<std::string> order;
    for (const auto& r : server.requests()) {
      const std::string body = r.body;
      for (const char* name : {"Dee Ramos", "Rico", "Sam Cole"})
        if (body.find(std::string("You are ") + name + ", in the group chat") != std::string::npos)
          order.push_back(name);
    }
    // Both mentioned members are asked in every run. This has to stop the test on failure, because
    // order[0] and order[1] are read next.
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "Dee Ramos");
    EXPECT_EQ(order[1], "Rico");
    EXPECT_NE(server.requests()[0].body.find("tagged you by name"), std::string::npos);
    EXPECT_LE(order.size(), 4u) << "three members and one extra at most";
    // Adds 1 at most for each run, even when Sam is asked both in the pass and for the extra
    // message.
    samAsked += std::find(order.begin(), order.end(), "Sam Cole") != order.end();
    testClock().advance(200s);  // past the repeat window
  }
  // Sam is asked in the pass with 0.55, else in the extra message with 0.5 / 3.
  EXPECT_NEAR(static_cast<double>(samAsked) / kRuns, 0.55 + 0.45 * 0.5 / 3, 0.08);
}

TEST_F(GroupReplies, AtMostFourAnswerAndOneMoreFollows) {
  auto g = createGroup("all", people);
  ASSERT_TRUE(g);
  int extras = 0;
  for (int run = 0; run < 40; ++run) {
    server.clearRequests();
    const std::size_t before = writers(*g).size();
    // With no mentions, who answers is left to chance, yet at least one of the six members must be
    // asked.
    running([&] { groupReplies(*g, {}); });
    const std::size_t asked = chatsWith(kAsk).size();
    EXPECT_GE(asked, 1u);
    EXPECT_LE(asked, 5u);
    // An upper bound and not an equality with the requests, because a silent or repeated answer is
    // asked for but stores no message.
    EXPECT_LE(writers(*g).size() - before, 5u);
    // Only five requests prove an extra message. Three requests could be three answers, or two and
    // an extra, which the count alone can't tell apart.
    extras += asked == 5;
    testClock().advance(200s);
  }
  EXPECT_GT(extras, 0) << "four answers and an extra happen now and then";
}

// An answer counts as silent whatever its case, closing full stop or quotes, with words after it,
// and with a think block before it. The list holds one example of each.
TEST_F(GroupReplies, SilentAnswersPostNothingAndClearTheMark) {
  auto g = createGroup("crew", {people[0], people[1]});
  ASSERT_TRUE(g);
  for (std::string reply :
       {"NOTHING", "Nothing.", "nothing", "NOTHING to add here", "\"Nothing\"", "<think>hm</think>NOTHING"}) {
    server.setScript({{"rules", {{{"api", "chat"}, {"match", kAsk}, {"reply", reply}}}}});
    const std::size_t before = thread(groupThreadKey(*g)).size();
    running([&] { EXPECT_FALSE(groupReplyU(*g, people[0], true, false)); });
    EXPECT_EQ(thread(groupThreadKey(*g)).size(), before) << reply;
    // The typing mark has to go on this path too, where no message arrives to end it; otherwise
    // the chat would keep showing someone typing.
    EXPECT_FALSE(isTyping(groupThreadKey(*g))) << reply;
  }
}

TEST_F(GroupReplies, AMemberRepeatingTheirNewestMessageIsStillNotedAndShown) {
  auto g = createGroup("crew", {people[0], people[1]});
  ASSERT_TRUE(g);
  // The script from SetUp gives Dee the same words on each call, so the second answer repeats the
  // first exactly.
  running([&] { EXPECT_TRUE(groupReplyU(*g, people[0], false, false)); });
  const std::size_t size = thread(groupThreadKey(*g)).size();
  // Read from people[1], since a group text is noted in the memory of the other members. The
  // counts are taken after the first answer, so the differences below belong to the repeat alone.
  const std::size_t notes = npcs::npcSnapshot(people[1]).Memories.size();
  const std::size_t fed = feedSnapshot().size();
  running([&] { EXPECT_TRUE(groupReplyU(*g, people[0], false, false)) << "the same words again"; });
  EXPECT_EQ(thread(groupThreadKey(*g)).size(), size) << "one copy in the thread";
  EXPECT_EQ(npcs::npcSnapshot(people[1]).Memories.size(), notes + 1) << "noted";
  EXPECT_EQ(feedSnapshot().size(), fed + 1) << "a feed line";
}

TEST_F(GroupReplies, ThePhoneGestureOnlyOnFootAndNearby) {
  auto g = createGroup("crew", {people[0], people[1]});
  ASSERT_TRUE(g);
  // The player stands at the origin, so x is the distance. 10 and 39 are within reach and 50 is
  // not; a member in a vehicle, or with Emotes off, makes no gesture even at 10.
  struct Case {
    test::Someone where;
    test::Me me;
    bool emotes;
    bool played;
  } cases[] = {{{.id = entity(1), .x = 10}, {}, true, true},
               {{.id = entity(1), .x = 10}, {}, false, false},
               {{.id = entity(1), .x = 10, .veh = true}, {}, true, false},
               {{.id = entity(1), .x = 50}, {}, true, false},
               {{.id = entity(1), .x = 39}, {}, true, true}};
  int n = 0;
  for (const auto& c : cases) {
    updateConfig([&](Config& config) { config.Emotes = c.emotes; });
    world({c.where}, c.me);
    // The number makes every text new, so no case is a repeat of the one before it.
    server.setScript({{"rules", {{{"api", "chat"}, {"match", kAsk}, {"reply", "case " + std::to_string(++n)}}}}});
    (void)sent();
    running([&] { EXPECT_TRUE(groupReplyU(*g, people[0], false, false)); });
    bool played = false;
    for (const auto& line : sent()) played = played || line.starts_with("ACT\tscenario\t" + entity(1));
    EXPECT_EQ(played, c.played) << c.where.x << " emotes " << c.emotes;
  }
}

TEST_F(GroupReplies, AnAnsweredMessageWithAnActionAndAGesture) {
  auto g = createGroup("crew", {people[0], people[1]});
  ASSERT_TRUE(g);
  // Dee is 10 m away and Rico 300 m, so one gesture at most can come out of this scene.
  world({{.id = entity(1), .x = 10}, {.id = entity(2), .x = 300}});
  // The word \"now\" matters: the scripted action line below names only a place, and the meeting
  // takes its time from this text.
  ASSERT_TRUE(playerTextsGroup(groupThreadKey(*g), "@Dee pier now?"));
  settle();
  // Set only after the answers to the player's text have settled, so the action can come from
  // nothing but the direct call below.
  server.setScript({{"rules",
                     {{{"api", "chat"},
                       {"match", "You are Dee Ramos, in the group chat"},
                       {"reply", "\"Sure, see you there\"\nACTION: MeetPlayer PARAMS: {\"place\": \"Vice Pier\"}"}}}}});
  // Makes the front request below the one of this call; the gesture lines are drained next for the
  // same reason.
  server.clearRequests();
  (void)sent();
  running([&] { EXPECT_TRUE(groupReplyU(*g, people[0], true, false)); });
  const PhoneMsg last = thread(groupThreadKey(*g)).back();
  EXPECT_EQ(last.Text, "Sure, see you there") << "quotes and the action line removed";
  EXPECT_EQ(last.Who, people[0]);
  EXPECT_EQ(last.Source, "group");
  // A member's text is stored unread, while the player's own text is stored as read.
  EXPECT_FALSE(last.Read);
  EXPECT_EQ(last.Action, "MeetPlayer: Vice Pier") << "the time came from the player's text in _player";
  // The meeting itself is looked up, which shows that the action was carried out and not just
  // written on the message.
  auto m = pendingMeeting(people[0]);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Place, "Vice Pier");
  std::vector<std::string> acts;
  for (const auto& line : sent())
    if (line.starts_with("ACT\tscenario")) acts.push_back(line);
  ASSERT_EQ(acts.size(), 1u) << "10 m away on foot";
  // Compared as a whole line, so the tabs and the order of the fields count. The hexadecimal
  // constant is sent in decimal, as 2844230641.
  EXPECT_EQ(acts[0],
            "ACT\tscenario\t" + entity(1) + "\t" + std::string(32, '0') + "\t" + std::to_string(0xA98783F1u) + ":9000");
  const std::string prompt = promptOf(chatsWith("You are Dee Ramos").front());
  // The group is described to Dee without herself, while the list of ids further down does include
  // her.
  EXPECT_NE(prompt.find("The group: Jason and Rico ("), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("tagged you by name"), std::string::npos);
  EXPECT_NE(prompt.find("The members' ids: cv-0001 = Dee Ramos, cv-0002 = Rico"), std::string::npos);
  EXPECT_NE(prompt.find("- GroupMeet: "), std::string::npos) << "group actions are offered in a group";
}

TEST_F(GroupReplies, ChatterIsSpacedAndTakesTurns) {
  auto g = createGroup("crew", {people[0], people[1], people[2]});
  ASSERT_TRUE(g);
  struct Case {
    std::int64_t setting;
    // Settings under three minutes are raised to three: 0 and 2 both expect 3min, and 10 is used
    // as it stands.
    Duration least;
  } cases[] = {{0, 3min}, {2, 3min}, {3, 3min}, {10, 10min}};
  for (const auto& c : cases) {
    updateConfig([&](Config& config) {
      config.GroupChatter = true;
      config.GroupChatterMin = c.setting;
    });
    std::vector<SystemTime> starts;
    Time seen;
    {
      // The inner block releases the mutex before the loop calls groupChatterOnce, which works on
      // the same store.
      std::lock_guard lock(phoneStore().mutex);
      seen = phoneStore().data.LastGroupChatter;  // the stamp of the case before
    }
    for (int minute = 0; minute < 90; ++minute) {
      testClock().advance(60s);
      world(people_, me_);
      const auto list = thread(groupThreadKey(*g));
      // Taken before the call, because the quiet time is measured back from the start of the round
      // to the last message that was there already.
      const Time newest = list.empty() ? Time() : list.back().Time;
      const std::size_t before = list.size();
      running([] { groupChatterOnce(); });
      Time stamp;
      {
        std::lock_guard lock(phoneStore().mutex);
        stamp = phoneStore().data.LastGroupChatter;
      }
      // A changed stamp is the sign that a round began; a call that starts nothing leaves it
      // alone.
      if (stamp != seen) {
        seen = stamp;
        starts.push_back(stamp.at());
        EXPECT_GE(stamp.at() - newest.at(), 4min) << "a group written to lately is passed over";
        const auto now = thread(groupThreadKey(*g));
        EXPECT_LE(now.size() - before, 4u);
        // Begins at before + 1 so that only messages of this round are compared. The first new one
        // may have the same writer as the last old one.
        for (std::size_t i = before + 1; i < now.size(); ++i) EXPECT_NE(now[i].Who, now[i - 1].Who) << "twice in a row";
      }
    }
    // With fewer than two starts the loop below would have no gap to check and would pass without
    // testing the spacing.
    ASSERT_GE(starts.size(), 2u) << c.setting;
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], c.least) << c.setting;
  }
  EXPECT_GT(askedOf("Dee Ramos") + askedOf("Rico") + askedOf("Sam Cole"), 0u);
}

TEST_F(GroupReplies, NoChatterBesideThePlayerOrInAOneMemberGroup) {
  auto pair = createGroup("pair", {people[0], people[1]});
  ASSERT_TRUE(pair);
  // createGroup refuses fewer than two contacts, so the one-member group has to be made as a pair
  // and then reduced.
  setGroupMembers(pair->ID, {people[0]});
  auto near = createGroup("near", {people[2], people[3]});
  ASSERT_TRUE(near);
  world({{.id = entity(3), .x = 5}, {.id = entity(4), .x = 8}});
  updateConfig([](Config& c) { c.GroupChatterMin = 3; });
  // Thirty minutes are ten times the spacing of three, so a stamp that is still zero can't be put
  // down to waiting.
  for (int minute = 0; minute < 30; ++minute) {
    testClock().advance(60s);
    world(people_, me_);
    running([] { groupChatterOnce(); });
  }
  std::lock_guard lock(phoneStore().mutex);
  EXPECT_TRUE(phoneStore().data.LastGroupChatter.isZero());
}

}  // namespace
}  // namespace corvane::phone
